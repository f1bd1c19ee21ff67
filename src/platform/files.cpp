// Binary files: read ahead through one buffer, so that a field read byte by
// byte costs no call to the host per byte.
#include "platform/files.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/dos_internal.h"

namespace {

constexpr std::size_t ReadAheadSize = 64 * 1024;
constexpr int FileNotOpen = 103;
constexpr int NegativeSeek = 131;

int OpenHandle(std::string_view path, OpenAccess access, DosFile& file) {
  file = DosFile{};
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().OpenFile(path, access, file.File);
}

}  // namespace

int OpenExistingFile(std::string_view path, DosFile& file) { return OpenHandle(path, OpenAccess::ReadWrite, file); }

int OpenReadOnlyFile(std::string_view path, DosFile& file) { return OpenHandle(path, OpenAccess::Read, file); }

int OpenToRead(std::string_view path, ReadAccess access, DosFile& file) {
  return OpenHandle(path, access == ReadAccess::AsTheRun ? OpenAccess::ReadWrite : OpenAccess::Read, file);
}

int CreateNewFile(std::string_view path, DosFile& file) {
  file = DosFile{};
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().CreateFile(path, file.File);
}

int RemoveFile(std::string_view path) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().RemoveFile(path);
}

int FileLength(DosFile& file, int64_t& length) {
  if (!file.File) return FileNotOpen;
  return Host().FileSize(*file.File, length);
}

int SeekFile(DosFile& file, int64_t offset) {
  if (offset < 0) return NegativeSeek;
  file.Position = offset;
  return 0;
}

int64_t FilePosition(const DosFile& file) { return file.Position; }

int PeekFileByte(DosFile& file, int& byte) {
  int64_t end = file.BufferOffset + static_cast<int64_t>(file.BufferLength);
  if (file.Position < file.BufferOffset || file.Position >= end) {
    // A read that came back short found the end: no call to look again.
    if (file.KnownEnd >= 0 && file.Position >= file.KnownEnd) {
      byte = -1;
      return 0;
    }
    if (!file.File) return FileNotOpen;
    file.Buffer.resize(ReadAheadSize);
    std::size_t got = 0;
    if (int code = Host().ReadAt(*file.File, file.Position, file.Buffer.data(), ReadAheadSize, got)) return code;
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
  if (!file.File) return FileNotOpen;
  file.BufferLength = 0;
  file.KnownEnd = -1;
  if (int code = Host().Write(*file.File, file.WritePosition, bytes, count)) return code;
  file.WritePosition += static_cast<int64_t>(count);
  return 0;
}

int CloseFile(DosFile& file) {
  HostFilePtr closing = std::move(file.File);
  if (!closing) return FileNotOpen;
  return Host().CloseFile(*closing);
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
