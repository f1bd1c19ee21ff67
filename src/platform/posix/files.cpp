// Files on a POSIX host: opened as DOS opens them, created without ever
// replacing one, read at offsets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/posix/posix_host.h"

void HostFileRelease::operator()(HostFile* file) const {
  if (file->Descriptor >= 0) close(file->Descriptor);
  delete file;
}

// The checks DOS makes before it hands out a handle to an existing file.
DosError FindExistingFile(std::string_view path, bool forWriting, HostPath& resolved) {
  if (DosError error = ResolvePath(path, resolved)) return error;
  EntryReading facts;
  if (!ReadEntryReading(resolved.Path, resolved.Name, facts)) {
    struct stat status {};
    if (lstat(resolved.Path.c_str(), &status) == 0) {
      // Created meanwhile (by another run): read it again. Anything else
      // standing under the name (a FIFO, a dangling link) is no file.
      bool plain = S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
      if (!plain || !ReadEntryReading(resolved.Path, resolved.Name, facts))
        return Refuse(DosAccessDenied, "it is no plain file");
    } else {
      if (!ResolveToCaseVariant(resolved)) return ErrorOfErrno(ENOENT);
      if (!ReadEntryReading(resolved.Path, resolved.Name, facts)) return Refuse(DosAccessDenied, "it is no plain file");
    }
  }
  if (facts.IsDirectory) return Refuse(DosAccessDenied, "it is a directory");
  // A read-only file cannot be opened for writing, also by root.
  if (forWriting && (facts.Attr & AttrReadOnly))
    return Refuse(DosAccessDenied,
                  "the file is read-only (its owner may not write it), and VASK opens it for writing "
                  "as DOS programs do");
  return {};
}

DosError PosixOpenFile(std::string_view path, OpenAccess access, HostFilePtr& file) {
  file.reset();
  HostPath resolved;
  if (DosError error = FindExistingFile(path, access != OpenAccess::Read, resolved)) return error;
  int flags = access == OpenAccess::Read ? O_RDONLY : O_RDWR;
  if (access == OpenAccess::Append) flags |= O_APPEND;
  int descriptor = open(resolved.Path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return ErrorOfErrno(errno);
  // What a pass read of a file the run may write no longer holds.
  if (access != OpenAccess::Read) NoteChange(Change::Changed, resolved.Directory, resolved.Name);
  file.reset(new HostFile{descriptor, access == OpenAccess::Append, std::string(path)});
  return {};
}

DosError PosixCreateFile(std::string_view path, HostFilePtr& file) {
  file.reset();
  HostPath resolved;
  if (DosError error = ResolvePath(path, resolved)) return error;
  // DOS names are case-blind: a name that differs only in case is taken.
  std::string found;
  if (FindEntry(resolved.Directory, resolved.Name, found)) return Refuse(DosFileExists, found + " exists already");
  int descriptor = open(resolved.Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) {
    if (errno != EEXIST) return ErrorOfErrno(errno);
    NoteChange(Change::Added, resolved.Directory, resolved.Name);
    return Refuse(DosFileExists, resolved.Name + " exists already");
  }
  NoteChange(Change::Added, resolved.Directory, resolved.Name);
  file.reset(new HostFile{descriptor, false, std::string(path)});
  return {};
}

// A regular file gives fewer bytes only at its end, so a short read is
// taken as the end without asking again.
DosError PosixReadAt(HostFile& file, int64_t offset, void* bytes, std::size_t count, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = pread(file.Descriptor, bytes, count, offset);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return ErrorOfErrno(errno);
  }
}

// A file opened to append takes every write at its end (O_APPEND), so two
// runs appending to one log never write over each other; any other at the
// offset given.
DosError PosixWrite(HostFile& file, int64_t offset, const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = file.Appending ? write(file.Descriptor, at + done, count - done)
                               : pwrite(file.Descriptor, at + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorOfErrno(errno);
    }
    if (n == 0) return Refuse(DosShortWrite, "the file system took no more bytes");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

DosError PosixFileSize(HostFile& file, int64_t& size) {
  struct stat status {};
  if (fstat(file.Descriptor, &status) != 0) return ErrorOfErrno(errno);
  size = status.st_size;
  return {};
}

DosError PosixTruncate(HostFile& file, int64_t size) {
  if (ftruncate(file.Descriptor, size) != 0) return ErrorOfErrno(errno);
  return {};
}

DosError PosixCloseFile(HostFile& file) {
  int descriptor = file.Descriptor;
  file.Descriptor = -1;
  if (close(descriptor) != 0) return ErrorOfErrno(errno);
  return {};
}

std::string_view PosixOpenedPath(const HostFile& file) { return file.Path; }

DosError PosixRemoveFile(std::string_view path) {
  HostPath resolved;
  if (DosError error = ResolvePath(path, resolved)) return error;
  if (unlink(resolved.Path.c_str()) != 0) return ErrorOfErrno(errno);
  NoteChange(Change::Removed, resolved.Directory, resolved.Name);
  return {};
}

void PosixRemoveWhenInterrupted(std::string_view path) {
  PosixState& state = HostState();
  HostPath resolved;
  // Resolved now: the signal handler only unlinks.
  if (path.empty() || ResolvePath(path, resolved)) resolved.Path.clear();
  state.UnfinishedPath = resolved.Path;
}
