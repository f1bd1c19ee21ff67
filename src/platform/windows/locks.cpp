// The station's lock on Windows: a named mutex for the directory, named by
// its volume and file index so that every spelling of the directory finds
// the same one, and nothing is created in the directory. The system lets
// go of a mutex whose owner ends, however it ends.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include <string>

#include "platform/dos.h"

namespace {

int MutexName(std::string_view directory, std::wstring& name) {
  DirectoryId id;
  if (int code = WindowsIdentifyDirectory(directory, id)) return code;
  name = L"VASK-station-" + std::to_wstring(id.Volume) + L"-" + std::to_wstring(id.Object);
  return 0;
}

}  // namespace

int WindowsLockDirectory(std::string_view directory, unsigned waitSeconds) {
  WindowsState& state = HostState();
  if (state.StationLock) return 0;
  std::wstring name;
  if (int code = MutexName(directory, name)) return code;
  // Seen by every session where the system allows it, else by this one.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
  if (!mutex) mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
  if (!mutex) return DosCodeForLastError();
  DWORD waited = WaitForSingleObject(mutex, waitSeconds * 1000u);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    state.StationLock = mutex;
    return 0;
  }
  CloseHandle(mutex);
  return waited == WAIT_TIMEOUT ? Refuse(DosLockViolation, "another process holds its lock") : DosCodeForLastError();
}

// The mutex lives as long as a run holds it or waits for it: that it can
// be opened at all tells that one does.
int WindowsIsDirectoryLocked(std::string_view directory, bool& locked) {
  locked = false;
  std::wstring name;
  if (int code = MutexName(directory, name)) return code;
  for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
    if (HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, (scope + name).c_str())) {
      CloseHandle(mutex);
      locked = true;
    }
  }
  return 0;
}
