// Files on Windows: opened as DOS opens them, created without ever
// replacing one, read at offsets, appended to at the end.
#include "platform/windows/windows_host.h"

#include <windows.h>

#include <algorithm>

#include "platform/dos.h"

namespace {

// DOS opened files in compatibility mode: other programs (the mailer, a
// second run) may read and write them meanwhile.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD LargestCall = 1u << 30;

DosError OpenError(const std::wstring& path) {
  DosError error = ErrorOfLastError();
  if (error.Code == DosFileNotFound) error.Code = NotFoundCode(path);
  return error;
}

OVERLAPPED OverlappedAt(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

void MakeHostFile(HANDLE handle, bool appending, std::string_view path, HostFilePtr& file) {
  file.reset(new HostFile{handle, appending, std::string(path)});
}

}  // namespace

void HostFileRelease::operator()(HostFile* file) const {
  if (file->Handle) CloseHandle(file->Handle);
  delete file;
}

DosError WindowsOpenFile(std::string_view path, OpenAccess access, HostFilePtr& handle) {
  handle.reset();
  std::wstring wide = SystemEntryPath(path);
  bool writing = access != OpenAccess::Read;
  DWORD rights = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE file = CreateFileW(wide.c_str(), rights, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The system refuses a directory with 5 already.
  if (file == INVALID_HANDLE_VALUE) return OpenError(wide);
  // Only a file on a disk is a file (not NUL, CON or a pipe); and a
  // read-only file is never opened for writing, which wine allows a
  // process that runs as root.
  BY_HANDLE_FILE_INFORMATION facts{};
  bool plain = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &facts) &&
               (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!plain || (writing && (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY))) {
    CloseHandle(file);
    return DosFailure(DosAccessDenied);
  }
  MakeHostFile(file, access == OpenAccess::Append, path, handle);
  return {};
}

DosError WindowsCreateFile(std::string_view path, HostFilePtr& handle) {
  handle.reset();
  std::wstring wide = SystemEntryPath(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DosError error = ErrorOfLastError();
    // Any entry of that name is a name taken, a directory too.
    if (error.Code == DosFileExists || Exists(wide)) return Refuse(DosFileExists, "an entry of that name exists");
    if (error.Code == DosFileNotFound) error.Code = DosPathNotFound;
    return error;
  }
  MakeHostFile(file, false, path, handle);
  return {};
}

// A read at an offset; the writes of the handle go on where they were.
DosError WindowsReadAt(HostFile& handle, int64_t offset, void* bytes, std::size_t count, std::size_t& got) {
  got = 0;
  HANDLE file = handle.Handle;
  while (got < count) {
    OVERLAPPED where = OverlappedAt(static_cast<uint64_t>(offset) + got);
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - got, LargestCall)), read = 0;
    if (!ReadFile(file, static_cast<char*>(bytes) + got, chunk, &read, &where))
      return GetLastError() == ERROR_HANDLE_EOF ? DosError{} : ErrorOfLastError();
    // A regular file gives fewer bytes only at its end.
    got += read;
    if (read < chunk) break;
  }
  return {};
}

// A handle opened to append writes at the end of the file as it is at that
// moment (offsets of all ones): two runs appending to one log at once never
// write over each other. Any other writes at the offset given.
DosError WindowsWrite(HostFile& handle, int64_t offset, const void* bytes, std::size_t count) {
  HANDLE file = handle.Handle;
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = OverlappedAt(static_cast<uint64_t>(offset) + done);
    if (handle.Appending) where.Offset = where.OffsetHigh = 0xFFFFFFFF;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, LargestCall)), written = 0;
    if (!WriteFile(file, static_cast<const char*>(bytes) + done, chunk, &written, &where)) return ErrorOfLastError();
    if (written == 0) return Refuse(DosShortWrite, "the file system took no more bytes");
    done += written;
  }
  return {};
}

DosError WindowsFileSize(HostFile& handle, int64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle.Handle, &length)) return ErrorOfLastError();
  size = length.QuadPart;
  return {};
}

DosError WindowsTruncate(HostFile& handle, int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(handle.Handle, FileEndOfFileInfo, &end, sizeof end)) return ErrorOfLastError();
  return {};
}

DosError WindowsCloseFile(HostFile& handle) {
  HANDLE closing = handle.Handle;
  handle.Handle = nullptr;
  if (!CloseHandle(closing)) return ErrorOfLastError();
  return {};
}

std::string_view WindowsOpenedPath(const HostFile& handle) { return handle.Path; }

void WindowsRemoveWhenInterrupted(std::string_view path) {
  HostState().UnfinishedPath = path.empty() ? std::wstring() : SystemEntryPath(path);
}

DosError WindowsRemoveFile(std::string_view path) {
  std::wstring wide = SystemEntryPath(path);
  if (!DeleteFileW(wide.c_str())) return OpenError(wide);
  return {};
}
