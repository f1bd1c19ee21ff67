// The test helpers on Windows: paths are texts of the OEM code page, as
// VASK reads them; programs are started with CreateProcessW.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "support/oem_text.h"
#include "support/test_support.h"

namespace {

// Everything below path goes, read-only files and folders too.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      // A read-only entry can be neither deleted nor removed, so its attributes go first. The
      // tests below use those the search found, which this call does not change.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link to a folder is not entered, or the files of its target would be deleted.
      // DeleteFileW fails on such a link, and RemoveDirectoryW then removes the link alone.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(child);
      else if (!DeleteFileW(child.c_str()))
        RemoveDirectoryW(child.c_str());
    } while (FindNextFileW(search, &found));
    // An open search holds on to the folder, so it is closed before the folder is removed.
    FindClose(search);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path.c_str());
}

// An argument as the C runtime of the child splits its command line.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled and one more escapes the
    // quote. One backslash and a quote become three backslashes and the quote; the backslashes in
    // C:\FD stay single.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle as one a child may inherit; without it the child could not use the
  // stream it is given.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, base);
  // When the buffer is too small, GetTempPathW returns the size it needs, so a length of MAX_PATH
  // or more is a failure too.
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary folder");
  std::random_device seed;
  std::mt19937 random(seed() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[16];
    swprintf(name, 16, L"vt-%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    std::wstring path = std::wstring(base, length) + name;
    // Fails if the name is taken, so a folder of another process is not shared; the next attempt
    // draws another name. The base already ends in a backslash.
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      Path = OemOf(path);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() { RemoveTree(WidePathOf(Path)); }

std::string ReadWholeFile(const std::string& path) {
  HANDLE file =
      CreateFileW(WidePathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

bool FileExists(const std::string& path) {
  // The attributes are those of a link itself and not of its target, so a link that leads nowhere
  // exists here.
  return GetFileAttributesW(WidePathOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsPlainFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePathOf(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

void MakeDirectory(const std::string& path) {
  std::wstring wide = WidePathOf(path);
  // The search starts behind the root's backslash at index 2. For C:\A\B it finds the one at index
  // 4 and makes C:\A; the last call makes the whole path. A folder that is already there only
  // makes its call fail, which is ignored.
  for (std::size_t at = wide.find(L'\\', 3); at != std::wstring::npos; at = wide.find(L'\\', at + 1))
    CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(wide.c_str(), nullptr);
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((WidePathOf(path) + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(OemOf(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The owner's write permission is the read-only bit.
void SetFileMode(const std::string& path, unsigned mode) {
  std::wstring wide = WidePathOf(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Mode 0444 lacks the owner's write bit 0200 and sets the read-only attribute; 0644 has it and
  // clears the attribute.
  attributes = (mode & 0200) ? (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) : (attributes | FILE_ATTRIBUTE_READONLY);
  // If nothing but the directory flag is left, FILE_ATTRIBUTE_NORMAL is passed, the value that
  // stands for no other attributes.
  SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_DIRECTORY} ? attributes : FILE_ATTRIBUTE_NORMAL);
}

void SetVariable(const std::string& name, const char* value) {
  // A null value removes the variable. The converted texts live until the call returns, so their
  // pointers hold for it.
  SetEnvironmentVariableW(WideOf(name).c_str(), value ? WideOf(value).c_str() : nullptr);
}

std::string WorkingFolder() {
  // The first call gives the size with the closing NUL, the second the length without it: 6 and
  // then 5 for C:\FD.
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(need, L'\0');
  DWORD length = need ? GetCurrentDirectoryW(need, folder.data()) : 0;
  // If the folder changed to a longer one between the two calls, the length is not below the size,
  // and the result is empty.
  folder.resize(length < need ? length : 0);
  return OemOf(folder);
}

bool EnterFolder(const std::string& path) { return SetCurrentDirectoryW(WidePathOf(path).c_str()) != 0; }

bool HostHasDrive(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}

// The system's message for each error, as the host quotes it: without its
// closing full stop; and the host's own words.
std::vector<std::regex> HostErrorWords() {
  std::vector<std::regex> words;
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_DISK_FULL,
                      ERROR_BROKEN_PIPE, ERROR_NO_DATA}) {
    // With ALLOCATE_BUFFER the system stores the address of its own buffer here, hence the cast in
    // the call and the LocalFree after the copy. IGNORE_INSERTS leaves marks such as %1 in the
    // text, since no arguments are given for them.
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    if (text) LocalFree(text);
    // Takes off the line end and the full stop together: "The handle is invalid." with its line
    // end becomes "The handle is invalid".
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' || message.back() == L'.'))
      message.pop_back();
    if (!message.empty()) words.emplace_back(LiteralPattern(OemOf(message)));
  }
  // The host's own, for a standard stream it was started without and a
  // folder that is not there.
  words.emplace_back(LiteralPattern("the handle is closed"));
  words.emplace_back(R"(there is no such folder: \S+)");
  return words;
}

// The system's file times move in steps of at most a tick of its clock.
void LetTheFileClockTick() { Sleep(static_cast<DWORD>(FileClockLagMilliseconds) + 20); }

// The prefix turns off the usual tidying of names, so a closing dot or blank stays part of the
// name. It also means that the path must be absolute and written with backslashes.
std::wstring LongPathOf(const std::string& path) { return L"\\\\?\\" + WidePathOf(path); }

bool MakeFileAsNamed(const std::string& path, const std::string& text) {
  // CREATE_NEW refuses a name that exists, so true means that this call made the file.
  HANDLE made = CreateFileW(LongPathOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool wrote =
      WriteFile(made, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(made) && wrote;
}

std::string ReadFileAsNamed(const std::string& path) {
  HANDLE file =
      CreateFileW(LongPathOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD got = 0;
  std::string text;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

void DateJustAheadOfTheClock(const std::string& path) {
  constexpr uint64_t TicksPerSecond = 10000000;  // of 100 ns
  ULARGE_INTEGER now{};
  for (;;) {
    FILETIME clock;
    GetSystemTimePreciseAsFileTime(&clock);
    now.LowPart = clock.dwLowDateTime;
    now.HighPart = clock.dwHighDateTime;
    uint64_t within = now.QuadPart % TicksPerSecond;
    // Between 0.05 and 0.9 of a second, so that the date set below is 1.1 to 1.95 seconds ahead.
    if (within >= TicksPerSecond / 20 && within <= TicksPerSecond * 9 / 10) break;
    Sleep(10);
  }
  ULARGE_INTEGER ahead{};
  // Cuts the time to its whole second and adds two: 10.4 s gives 12 s.
  ahead.QuadPart = now.QuadPart - now.QuadPart % TicksPerSecond + 2 * TicksPerSecond;
  FILETIME modified{ahead.LowPart, ahead.HighPart};
  HANDLE file = CreateFileW(WidePathOf(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // EXPECT and not ASSERT, which would return at once and leave the handle open.
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &modified)) << path;
  CloseHandle(file);
}

bool ArchiveBitStaysCleared() {
  // The probe runs once in a process, at the first call, and later calls return its answer.
  static const bool stays = [] {
    TempDir probe;
    std::wstring file = WidePathOf(probe / "PROBE");
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) return false;
    CloseHandle(made);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A failed query returns a value with every bit set, the archive bit among them, and so
    // answers false as well.
    return (GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_ARCHIVE) == 0;
  }();
  return stays;
}

// The unnamed parameter is the file size limit, which has no effect on this host.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment, const std::string& directory, long,
                            const std::vector<int>& closedStreams) {
  static int serial = 0;
  LetTheFileClockTick();
  StartedProgram started;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  started.OutputPath = OemOf(temp) + "vt-out-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  started.ErrorsPath = started.OutputPath + ".err";

  std::wstring commandLine = Quoted(WidePathOf(program));
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(WideOf(argument));
  // What the system itself needs of a process's environment comes along.
  std::map<std::string, std::string> all = environment;
  for (const char* keep : {"SystemRoot", "windir", "TEMP", "TMP", "TZ"})
    if (const char* value = std::getenv(keep); value && !all.count(keep)) all[keep] = value;
  // CreateProcessW takes the environment as one block: NAME=VALUE texts each closed by a NUL, and
  // one more NUL behind the last.
  std::wstring block;
  for (const auto& [name, value] : all) block += WideOf(name + "=" + value) + L'\0';
  block += L'\0';

  HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = InheritableFile(WidePathOf(started.OutputPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(WidePathOf(started.ErrorsPath), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* streams[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // The stream's place in the startup facts is emptied, while in, out and err keep their handles
  // for closing below. Numbers other than 0 to 2 are passed over.
  for (int stream : closedStreams)
    if (stream >= 0 && stream <= 2) *streams[stream] = nullptr;
  PROCESS_INFORMATION process{};
  std::wstring workingDirectory = WidePathOf(directory);
  // The command line must be writable, as CreateProcessW may change it. TRUE lets the child
  // inherit the stream handles, and the flag says that the block holds wide characters.
  if (CreateProcessW(WidePathOf(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), workingDirectory.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    // Pid carries the process handle, not a process number; FinishProgram waits on it and closes
    // it.
    started.Pid = reinterpret_cast<intptr_t>(process.hProcess);
  }
  // The child has its own copies by now; these would only keep the output files open in the test
  // program.
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return started;
}

ProgramResult FinishProgram(const StartedProgram& started) {
  ProgramResult result;
  // StartProgram sets Pid only when the process was made, and -1 is taken to mean that there is
  // none to wait for. The output files are read and deleted either way.
  if (started.Pid != -1) {
    HANDLE process = reinterpret_cast<HANDLE>(started.Pid);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // Codes above the range of int turn negative: 0xC0000005, an access violation, gives
    // -1073741819.
    result.ExitCode = static_cast<int>(code);
  }
  result.Output = ReadWholeFile(started.OutputPath);
  result.Errors = ReadWholeFile(started.ErrorsPath);
  DeleteFileW(WidePathOf(started.OutputPath).c_str());
  DeleteFileW(WidePathOf(started.ErrorsPath).c_str());
  return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& directory,
                         long fileSizeLimit) {
  return FinishProgram(StartProgram(program, arguments, environment, directory, fileSizeLimit));
}
