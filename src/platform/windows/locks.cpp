// The station's locks on Windows: a named mutex for a file or a
// directory, named by its volume and file index so that every spelling of
// its path finds the same one, and nothing is created or changed in it.
// The system lets go of a mutex whose owner ends, however it ends.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include <string>

#include "platform/dos.h"

namespace {

DosError MutexName(std::string_view path, bool directory, std::wstring& name) {
  std::wstring full = directory ? SystemDirectoryPath(path) : SystemEntryPath(path);
  if (full.empty()) return DosFailure(DosPathNotFound);
  HANDLE entry = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    DosError error = ErrorOfLastError();
    if (error.Code == DosFileNotFound) error.Code = (directory ? DosPathNotFound : NotFoundCode(full));
    return error;
  }
  BY_HANDLE_FILE_INFORMATION facts{};
  bool read = GetFileInformationByHandle(entry, &facts) != 0;
  CloseHandle(entry);
  if (!read) return ErrorOfLastError();
  bool isDirectory = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isDirectory != directory) return DosFailure(directory ? DosPathNotFound : DosAccessDenied);
  uint64_t index = (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  name = L"VASK-station-" + std::to_wstring(facts.dwVolumeSerialNumber) + L"-" + std::to_wstring(index);
  return {};
}

bool IsHeldHere(const std::wstring& name) {
  for (const auto& held : HostState().StationLocks)
    if (held.second == name) return true;
  return false;
}

}  // namespace

// The mutex is named by what the path names when it is asked for: where
// the path names another entry once it is held (the entry renamed away
// and another put in its place while this process waited), it is let go
// and the new entry's is waited for, within the same wait.
DosError WindowsLockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds) {
  ULONGLONG start = GetTickCount64();
  ULONGLONG deadline = start + waitMilliseconds;
  DosError result;
  for (bool again = false;; again = true) {
    std::wstring name;
    if (DosError error = MutexName(path, directory, name)) {
      result = error;
      break;
    }
    if (IsHeldHere(name)) break;
    // Seen by every session where the system allows it, else by this one.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (!mutex) mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!mutex) {
      result = ErrorOfLastError();
      break;
    }
    ULONGLONG now = GetTickCount64();
    DWORD waited = WaitForSingleObject(mutex, now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      result = waited == WAIT_TIMEOUT ? Refuse(DosLockViolation, "another process holds its lock") : ErrorOfLastError();
      CloseHandle(mutex);
      break;
    }
    std::wstring named;
    if (!MutexName(path, directory, named) && named == name) {
      HostState().StationLocks.emplace_back(mutex, name);
      break;
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    // An entry that is replaced again and again is locked anew until the
    // wait is over, a little apart.
    if (again) {
      if (GetTickCount64() >= deadline) {
        result = Refuse(DosLockViolation, "its path named another entry each time it was locked");
        break;
      }
      Sleep(50);
    }
  }
  ULONGLONG spent = GetTickCount64() - start;
  waitMilliseconds = spent >= waitMilliseconds ? 0 : waitMilliseconds - static_cast<unsigned>(spent);
  return result;
}

// The mutex lives as long as a run holds it or waits for it: that it can
// be opened at all tells that one does.
DosError WindowsIsEntryLocked(std::string_view path, bool directory, bool& locked) {
  locked = false;
  std::wstring name;
  if (DosError error = MutexName(path, directory, name)) return error;
  if (IsHeldHere(name)) return {};
  for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
    if (HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, (scope + name).c_str())) {
      CloseHandle(mutex);
      locked = true;
    }
  }
  return {};
}
