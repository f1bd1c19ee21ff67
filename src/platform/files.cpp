// Binary files: read ahead through one buffer, so that a field read byte by
// byte costs no call to the host per byte.
#include "platform/files.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/host.h"

namespace {

// Reads go through a buffer filled from the host at the read position, while writes go straight to
// the host at a position of their own. SeekFile moves only the read position; PeekFileByte alone
// fills the buffer, and ReadFileBytes copies out of it. A write empties the buffer and forgets the
// known end, so that the next read asks the host again.
constexpr std::size_t ReadAheadSize = 64 * 1024;
// A seek before the start of the file, as DOS reports it.
constexpr int DosNegativeSeek = 131;

// The file is reset before the path is checked, so a refused open leaves no earlier handle,
// position or buffer in it.
DosError OpenHandle(std::string_view path, OpenAccess access, DosFile& file) {
  file = DosFile{};
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().OpenFile(path, access, file.File);
}

}  // namespace

DosError OpenExistingFile(std::string_view path, DosFile& file) {
  return OpenHandle(path, OpenAccess::ReadWrite, file);
}

DosError OpenReadOnlyFile(std::string_view path, DosFile& file) { return OpenHandle(path, OpenAccess::Read, file); }

DosError OpenToRead(std::string_view path, ReadAccess access, DosFile& file) {
  if (access == ReadAccess::AsTheRun) return OpenHandle(path, OpenAccess::ReadWrite, file);
  if (DosError error = OpenHandle(path, OpenAccess::Read, file)) return error;
  if (access == ReadAccess::ReadOnly) return {};
  // What the run's open for writing would meet, found without writing.
  WriteHindrance hindrance = WriteHindrance::None;
  // A failed lookup counts as no hindrance: the file is already open for reading, and the caller
  // keeps it.
  if (FindWriteHindrance(path, hindrance) || hindrance == WriteHindrance::None) return {};
  file = DosFile{};
  return DosError{DosAccessDenied, MeaningOfHindrance(hindrance) + " (a run opens it for writing)"};
}

DosError CreateNewFile(std::string_view path, DosFile& file) {
  file = DosFile{};
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().CreateFile(path, file.File);
}

DosError RemoveFile(std::string_view path) {
  if (DosError refused = AdmitPath(path, FilePathLimit)) return refused;
  return Host().RemoveFile(path);
}

DosError FileLength(DosFile& file, int64_t& length) {
  if (!file.File) return DosFailure(DosFileNotOpen);
  return Host().FileSize(*file.File, length);
}

DosError SeekFile(DosFile& file, int64_t offset) {
  // A position past the end is accepted here without asking the host.
  if (offset < 0) return DosFailure(DosNegativeSeek);
  file.Position = offset;
  return {};
}

int64_t FilePosition(const DosFile& file) { return file.Position; }

DosError PeekFileByte(DosFile& file, int& byte) {
  // The end is exclusive: 100 bytes at offset 65536 serve positions 65536 to 65635. An empty
  // buffer serves none and forces a refill.
  int64_t end = file.BufferOffset + static_cast<int64_t>(file.BufferLength);
  if (file.Position < file.BufferOffset || file.Position >= end) {
    // A read that came back short found the end: no call to look again.
    if (file.KnownEnd >= 0 && file.Position >= file.KnownEnd) {
      byte = -1;
      return {};
    }
    if (!file.File) return DosFailure(DosFileNotOpen);
    file.Buffer.resize(ReadAheadSize);
    std::size_t got = 0;
    if (DosError error = Host().ReadAt(*file.File, file.Position, file.Buffer.data(), ReadAheadSize, got)) return error;
    file.BufferOffset = file.Position;
    file.BufferLength = got;
    // A full read proves nothing about the end: reading a file of exactly 65536 bytes from its
    // start takes a second read, which gets 0 and sets the end.
    if (got < ReadAheadSize) file.KnownEnd = file.Position + static_cast<int64_t>(got);
    if (got == 0) {
      byte = -1;
      return {};
    }
  }
  byte = file.Buffer[static_cast<std::size_t>(file.Position - file.BufferOffset)];
  return {};
}

DosError ReadFileBytes(DosFile& file, void* bytes, std::size_t count) {
  uint8_t* out = static_cast<uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    int byte = 0;
    if (DosError error = PeekFileByte(file, byte)) return error;
    // What came before the end stays copied and passed over: asking for 10 bytes with 4 left
    // copies 4, then fails.
    if (byte < 0) return DosFailure(DosShortRead);
    std::size_t at = static_cast<std::size_t>(file.Position - file.BufferOffset);
    std::size_t take = std::min(count - done, file.BufferLength - at);
    std::memcpy(out + done, file.Buffer.data() + at, take);
    done += take;
    file.Position += static_cast<int64_t>(take);
  }
  return {};
}

DosError WriteFileBytes(DosFile& file, const void* bytes, std::size_t count) {
  if (!file.File) return DosFailure(DosFileNotOpen);
  file.BufferLength = 0;
  file.KnownEnd = -1;
  if (DosError error = Host().Write(*file.File, file.WritePosition, bytes, count)) return error;
  file.WritePosition += static_cast<int64_t>(count);
  return {};
}

DosError CloseFile(DosFile& file) {
  // The handle is taken out first, so the file counts as not open even when the host's close
  // fails.
  HostFilePtr closing = std::move(file.File);
  if (!closing) return DosFailure(DosFileNotOpen);
  return Host().CloseFile(*closing);
}

DosError RecordCount(DosFile& file, std::size_t recordSize, int64_t& count) {
  int64_t length = 0;
  if (DosError error = FileLength(file, length)) return error;
  // The record size must not be zero. A partial last record is dropped: 1000 bytes in records of
  // 128 count as 7.
  count = length / static_cast<int64_t>(recordSize);
  return {};
}

DosError SeekRecord(DosFile& file, std::size_t recordSize, int64_t record) {
  // Records count from 0, so record 3 of size 128 starts at 384.
  return SeekFile(file, record * static_cast<int64_t>(recordSize));
}
