// Binary files: read ahead through one buffer, so that a field read byte by
// byte costs no system call per byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

constexpr std::size_t ReadAheadSize = 64 * 1024;

int OpenHandle(std::string_view path, bool forWriting, DosFile& file) {
  file = DosFile{};
  file.Path = path;
  if (int fault = InjectedFault(FaultOperation::Open, path)) return fault;
  HostPath resolved;
  if (int code = FindExistingFile(path, forWriting, resolved)) return code;
  int handle = open(resolved.Path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return DosCodeForErrno(errno);
  file.Handle = handle;
  return 0;
}

// Reads up to count bytes at offset. A regular file gives fewer only at its
// end, so a short read is taken as the end without asking again.
int ReadAt(int handle, int64_t offset, uint8_t* bytes, std::size_t count, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = pread(handle, bytes, count, offset);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosCodeForErrno(errno);
  }
}

}  // namespace

// The checks DOS makes before it hands out a handle to an existing file.
int FindExistingFile(std::string_view path, bool forWriting, HostPath& resolved) {
  if (int code = ResolveDosParent(path, FilePathLimit, resolved)) return code;
  EntryFacts facts;
  if (!ReadEntryFacts(resolved.Path, resolved.Name, facts)) {
    struct stat status {};
    if (lstat(resolved.Path.c_str(), &status) == 0) {
      // Created meanwhile (by another run): read it again. Anything else
      // standing under the name (a FIFO, a dangling link) is no file.
      bool plain = S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
      if (!plain || !ReadEntryFacts(resolved.Path, resolved.Name, facts)) return DosAccessDenied;
    } else {
      if (!TakeCaseVariant(resolved)) return DosFileNotFound;
      if (!ReadEntryFacts(resolved.Path, resolved.Name, facts)) return DosAccessDenied;
    }
  }
  if (facts.IsDirectory) return DosAccessDenied;
  // A read-only file cannot be opened for writing, also by root.
  if (forWriting && (facts.Attr & AttrReadOnly)) return DosAccessDenied;
  return 0;
}

int OpenExistingFile(std::string_view path, DosFile& file) { return OpenHandle(path, true, file); }

int OpenReadOnlyFile(std::string_view path, DosFile& file) { return OpenHandle(path, false, file); }

int CreateNewFile(std::string_view path, DosFile& file) {
  file = DosFile{};
  file.Path = path;
  if (int fault = InjectedFault(FaultOperation::Create, path)) return fault;
  HostPath resolved;
  if (int code = ResolveDosParent(path, FilePathLimit, resolved)) return code;
  // DOS names are case-blind: a name that differs only in case is taken.
  std::string found;
  if (FindEntry(resolved.Directory, resolved.Name, found)) return DosFileExists;
  int handle = open(resolved.Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (handle < 0) {
    if (errno != EEXIST) return DosCodeForErrno(errno);
    NoteEntryAdded(resolved.Directory, resolved.Name);
    return DosFileExists;
  }
  NoteEntryAdded(resolved.Directory, resolved.Name);
  file.Handle = handle;
  return 0;
}

int FileLength(DosFile& file, int64_t& length) {
  struct stat status {};
  if (fstat(file.Handle, &status) != 0) return DosCodeForErrno(errno);
  length = status.st_size;
  return 0;
}

int SeekFile(DosFile& file, int64_t offset) {
  if (offset < 0) return 131;  // negative seek
  file.Position = offset;
  return 0;
}

int PeekFileByte(DosFile& file, int& byte) {
  int64_t end = file.BufferOffset + static_cast<int64_t>(file.BufferLength);
  if (file.Position < file.BufferOffset || file.Position >= end) {
    // A read that came back short found the end: no call to look again.
    if (file.KnownEnd >= 0 && file.Position >= file.KnownEnd) {
      byte = -1;
      return 0;
    }
    if (int fault = InjectedFault(FaultOperation::Read, file.Path)) return fault;
    file.Buffer.resize(ReadAheadSize);
    std::size_t got = 0;
    if (int code = ReadAt(file.Handle, file.Position, file.Buffer.data(), ReadAheadSize, got)) return code;
    file.BufferOffset = file.Position;
    file.BufferLength = got;
    if (got < ReadAheadSize) file.KnownEnd = file.Position + static_cast<int64_t>(got);
    if (got == 0) {
      byte = -1;
      return 0;
    }
  }
  byte = file.Buffer[static_cast<std::size_t>(file.Position - file.BufferOffset)];
  return 0;
}

int ReadFileBytes(DosFile& file, void* bytes, std::size_t count) {
  uint8_t* out = static_cast<uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    int byte = 0;
    if (int code = PeekFileByte(file, byte)) return code;
    if (byte < 0) return DosShortRead;
    std::size_t at = static_cast<std::size_t>(file.Position - file.BufferOffset);
    std::size_t take = std::min(count - done, file.BufferLength - at);
    std::memcpy(out + done, file.Buffer.data() + at, take);
    done += take;
    file.Position += static_cast<int64_t>(take);
  }
  return 0;
}

int WriteFileBytes(DosFile& file, const void* bytes, std::size_t count) {
  if (int fault = InjectedFault(FaultOperation::Write, file.Path)) return fault;
  file.BufferLength = 0;
  file.KnownEnd = -1;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(file.Handle, in + done, count - done, file.Position + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCodeForErrno(errno);
    }
    if (n == 0) return DosShortWrite;
    done += static_cast<std::size_t>(n);
  }
  file.Position += static_cast<int64_t>(count);
  return 0;
}

int CloseFile(DosFile& file) {
  int handle = file.Handle;
  file.Handle = -1;
  if (handle < 0) return 103;  // file not open
  if (int fault = InjectedFault(FaultOperation::Close, file.Path)) {
    close(handle);
    return fault;
  }
  if (close(handle) != 0) return DosCodeForErrno(errno);
  return 0;
}

int RecordCount(DosFile& file, std::size_t recordSize, int64_t& count) {
  int64_t length = 0;
  if (int code = FileLength(file, length)) return code;
  count = length / static_cast<int64_t>(recordSize);
  return 0;
}

int SeekRecord(DosFile& file, std::size_t recordSize, int64_t record) {
  return SeekFile(file, record * static_cast<int64_t>(recordSize));
}
