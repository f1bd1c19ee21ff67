// The process on Windows: its start, environment, standard handles, clock,
// console interrupts and exit, and the layer it may run under.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include "platform/dos.h"

namespace {

// Bytes as they are: a CR LF stays a CR LF, never doubled, as a C stream
// in text mode would make it.
DosError WriteAll(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Refuse(DosInvalidHandle, "the handle is closed");
  while (!text.empty()) {
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size()), written = 0;
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr)) return ErrorOfLastError();
    if (written == 0) return DosFailure(DosShortWrite);
    text.remove_prefix(written);
  }
  return {};
}

// Once: the main thread is held where it is, so that no buffer changes
// while the log's is written out; then the process ends as a console
// interrupt ends it without VASK's handler.
BOOL WINAPI EndByInterrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  WindowsState& state = HostState();
  // A file being created now is registered for removal first.
  while (InterlockedCompareExchange(&state.InterruptsHeld, 0, 0) != 0) Sleep(1);
  void (*flush)() = state.InterruptFlush;
  state.InterruptFlush = nullptr;
  if (state.MainThread) SuspendThread(static_cast<HANDLE>(state.MainThread));
  if (flush) flush();
  if (!state.UnfinishedPath.empty()) DeleteFileW(state.UnfinishedPath.c_str());
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void WindowsStart() {
  // A drive without a medium is a failed call, not a dialog box that holds
  // the mailer's batch file until someone answers it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Drive folders given as relative paths are taken from here.
  HostState().StartDirectory = WorkingDirectory();
}

namespace {

// Wine's ntdll exports its version; the system's has no such entry.
const char* WineVersion() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return nullptr;
  auto version =
      reinterpret_cast<const char* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")));
  return version ? version() : nullptr;
}

}  // namespace

bool RunsUnderWine() { return WineVersion() != nullptr; }

std::string WindowsCompatibilityLayer() {
  const char* version = WineVersion();
  return version ? std::string("wine ") + version : std::string();
}

std::string WindowsEnvValue(const std::string& name) {
  std::wstring wide = WideFromOem(name);
  wchar_t buffer[512];
  DWORD length = GetEnvironmentVariableW(wide.c_str(), buffer, 512);
  if (length == 0) return "";
  if (length < 512) return OemText(std::wstring_view(buffer, length));
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
  value.resize(length < value.size() ? length : 0);
  return OemText(value);
}

DosError WindowsWriteOutput(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

void WindowsWriteError(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }

void WindowsOnInterrupt(void (*flush)()) {
  WindowsState& state = HostState();
  state.InterruptFlush = flush;
  if (!state.MainThread) {
    HANDLE self = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, THREAD_SUSPEND_RESUME,
                        FALSE, 0))
      state.MainThread = self;
  }
  SetConsoleCtrlHandler(EndByInterrupt, TRUE);
}

void WindowsHoldInterrupts(bool held) { InterlockedExchange(&HostState().InterruptsHeld, held ? 1 : 0); }

void WindowsExit(int level) { ExitProcess(static_cast<UINT>(level)); }

void WindowsReadClock(ClockReading& reading) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  reading = ClockReading{now.wYear, now.wMonth,  now.wDay,    now.wDayOfWeek,
                         now.wHour, now.wMinute, now.wSecond, static_cast<uint32_t>(now.wMilliseconds) * 1000000u};
}

int32_t WindowsTickCount() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return TicksOfDay(now.wHour, now.wMinute, now.wSecond, static_cast<uint32_t>(now.wMilliseconds) * 1000000u);
}

void WindowsDelay(unsigned milliseconds) { Sleep(milliseconds); }
