// The station writer's files on Windows: paths are texts of the OEM code
// page, as VASK reads them; attributes are the file's own bits; folders
// known by volume and file index, as VASK's host knows them; a run in
// cmd.exe.
#include <windows.h>

#include <cstdio>
#include <string>

#include "station/station_maker.h"
#include "station/writer.h"

namespace {

// DOS paths are texts of the OEM code page, turned as VASK's Windows host
// turns them ("/" taken as "\\"). The tool turns no name of the system's
// back into OEM text, so the host's rule against a best fit has nothing
// to apply to here.
std::wstring WidePathOf(std::string_view path) {
  std::wstring wide;
  if (!path.empty()) {
    int length = MultiByteToWideChar(CP_OEMCP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    wide.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  }
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

// Returns false so that a caller can report and fail in one statement. It must run straight after
// the failing call, before another system call replaces the error code.
bool Complain(const char* what, const std::string& path) {
  std::fprintf(stderr, "vask-station: cannot %s %s: error %lu\n", what, path.c_str(), GetLastError());
  return false;
}

bool WriteOut(const std::string& path, const void* data, std::size_t size, bool append) {
  // Appending opens or creates the file and, with FILE_APPEND_DATA alone, writes at its end;
  // otherwise CREATE_ALWAYS empties whatever was there.
  HANDLE file = CreateFileW(WidePathOf(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Complain("write", path);
  const char* at = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB is
    // offered as 1, 1 and 0.5.
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) {
      // Reported before CloseHandle, which could change the error code.
      Complain("write", path);
      CloseHandle(file);
      return false;
    }
    at += written;
    left -= written;
  }
  return CloseHandle(file) != 0;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), false);
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), false);
}

bool AppendToFile(const std::string& path, const Bytes& bytes) {
  return WriteOut(path, bytes.data(), bytes.size(), true);
}

bool StoreAttributes(const std::string& path, uint8_t attr) {
  DWORD attributes =
      attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!SetFileAttributesW(WidePathOf(path).c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
    return Complain("store attributes on", path);
  return true;
}

// No stamp is kept on Windows: the system sets the archive bit whenever
// the file is written.
bool StoreClearedAttributes(const std::string& path) { return StoreAttributes(path, 0); }

// A file that holds the archive bit alone holds what every new file has:
// nothing was stored on it.
std::optional<std::string> StoredAttributes(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePathOf(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  unsigned attr = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
  // A value of 0 does not stop here: a cleared archive bit is something stored, and comes back as
  // "0x0". Read-only with archive comes back as "0x21".
  if (attr == FILE_ATTRIBUTE_ARCHIVE || (attr & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", attr);
  return text;
}

namespace {

// The first error means the name is not in its folder, the second that the folder itself is not
// there; either way the entry does not exist.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string SystemText(DWORD error) { return "error " + std::to_string(error); }

}  // namespace

// A link, a junction and a folder a volume is mounted on are all reparse
// points: none is followed.
bool ReadHostEntry(const std::string& path, HostEntryKind& kind, std::string& reason) {
  kind = HostEntryKind::Missing;
  HANDLE file = CreateFileW(WidePathOf(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (IsMissing(error)) return true;
    reason = SystemText(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(file, &facts) != 0;
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!read) {
    reason = SystemText(error);
    return false;
  }
  DWORD attributes = facts.dwFileAttributes;
  kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? HostEntryKind::Link
         : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? HostEntryKind::Folder
         : (attributes & FILE_ATTRIBUTE_DEVICE)      ? HostEntryKind::Other
                                                     : HostEntryKind::File;
  return true;
}

// Attributes are those of the named entry itself, so a link whose target is gone still exists
// here. Any failure, such as denied access, counts as not existing.
bool HostPathExists(const std::string& path) {
  return GetFileAttributesW(WidePathOf(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// CREATE_NEW: made here, never an entry that is there, a link included.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string& reason) {
  HANDLE file = CreateFileW(WidePathOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = SystemText(GetLastError());
    return false;
  }
  for (std::string_view left = bytes; reason.empty() && !left.empty();) {
    DWORD written = 0;
    DWORD chunk = left.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left.size());
    if (!WriteFile(file, left.data(), chunk, &written, nullptr) || written == 0) reason = SystemText(GetLastError());
    left.remove_prefix(written);
  }
  if (!CloseHandle(file) && reason.empty()) reason = SystemText(GetLastError());
  return reason.empty();
}

// The identity VASK's Windows host gives a directory: the volume's serial
// number and the file index.
int IdentifyHostFolder(const std::string& path, DirectoryId& id) {
  HANDLE folder = CreateFileW(WidePathOf(path.empty() ? std::string(".") : path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? DosAccessDenied : DosPathNotFound;
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(folder, &facts) != 0;
  CloseHandle(folder);
  if (!read || (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DosPathNotFound;
  id = DirectoryId{facts.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow};
  return 0;
}

// For cmd.exe: cd /d changes the drive too, and the quotes keep a blank
// out of FD.
std::string RunRecipe(const std::string& folder, char drive) {
  if (drive)
    return "cd /d \"" + folder + "\" && set \"VASK_DRIVE_" + std::string(1, drive) + "=" + folder +
           "\" && set \"FD=" + std::string(1, drive) + ":\\FD\" && vask";
  return "cd /d \"" + folder + "\" && set \"FD=fd\" && vask";
}
