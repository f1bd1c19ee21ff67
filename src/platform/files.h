// The file layer: binary files with record access, DOS text files read by
// lines, and text output through a 128-byte buffer. Every operation gives
// its failure, with the host's words for it; the callers decide what a
// failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_file.h"
#include "shared/bounded_string.h"

// An open binary file. Its fields are the file layer's own; callers ask
// through the calls below.
struct DosFile {
  HostFilePtr File;
  // Where the next read starts, and where the next write goes.
  int64_t Position = 0;
  int64_t WritePosition = 0;
  // Bytes of the file from BufferOffset on, read ahead in one call.
  std::vector<uint8_t> Buffer;
  int64_t BufferOffset = 0;
  std::size_t BufferLength = 0;
  // Where a short read found the file to end; -1 while unknown.
  int64_t KnownEnd = -1;
};

// An existing file with read and write access, as the program opens every
// existing binary file; a read-only file fails with 5.
DosError OpenExistingFile(std::string_view path, DosFile& file);
// An existing file with read access only.
DosError OpenReadOnlyFile(std::string_view path, DosFile& file);
// How a mailer file that is only read is opened: as a run opens every
// existing binary file (read and write access, so that a read-only file
// fails with 5); with read access alone; or foreseen, by a check that must
// change nothing (not even a file watcher's "closed after writing"):
// opened for reading alone, and refused (5) as the run's open would be
// where a write would be.
enum class ReadAccess : uint8_t { AsTheRun, ReadOnly, Foreseen };
DosError OpenToRead(std::string_view path, ReadAccess access, DosFile& file);
// A new file; fails with 80 when a file of that name exists already.
DosError CreateNewFile(std::string_view path, DosFile& file);
DosError FileLength(DosFile& file, int64_t& length);
DosError SeekFile(DosFile& file, int64_t offset);
// Fails with 100 when fewer bytes are left than asked for.
DosError ReadFileBytes(DosFile& file, void* bytes, std::size_t count);
// Writes at the end of what was written so far (a new file is written from
// its start, in order); fails with 101 when fewer bytes are written than
// given.
DosError WriteFileBytes(DosFile& file, const void* bytes, std::size_t count);
DosError CloseFile(DosFile& file);
// The read position, in bytes from the start.
int64_t FilePosition(const DosFile& file);
// Removes a file the run itself made.
DosError RemoveFile(std::string_view path);

// Record access: the file as a sequence of records of recordSize bytes.
DosError RecordCount(DosFile& file, std::size_t recordSize, int64_t& count);
DosError SeekRecord(DosFile& file, std::size_t recordSize, int64_t record);

// DOS text input: a CR ends a line and an LF right after it belongs to the
// line end; an LF alone ends a line too, as POSIX editors write them;
// Ctrl-Z or the physical end ends the file; a line is cut at 255 characters
// and the rest of it skipped; reading at the end gives an empty line.
struct TextInput {
  DosFile File;
  // The line ends met so far.
  bool SawCrLf = false, SawLf = false, SawCr = false;
};
DosError OpenTextInput(std::string_view path, TextInput& input);
// Skips a UTF-8 byte order mark (EF BB BF) at the very start of the file,
// which a modern editor may write and means nothing by; skipped tells.
DosError SkipByteOrderMark(TextInput& input, bool& skipped);
DosError ReadTextLine(TextInput& input, BoundedString& line);
// True when no byte is left or the next byte is Ctrl-Z.
DosError TextAtEnd(TextInput& input, bool& atEnd);
DosError CloseTextInput(TextInput& input);

inline constexpr std::size_t TextBufferSize = 128;

// Text output collected in a 128-byte buffer, written when the buffer is
// full and at the close. An open that failed is remembered and reported by
// the first write, as DOS programs find it. At most eight are open at
// once, each written out should the run end by a runtime error or a
// signal; a ninth open fails with 4 before its file is touched.
struct TextOutput {
  HostFilePtr File;
  // Where the next buffer goes (a file opened to append takes it at its end).
  int64_t WritePosition = 0;
  DosError PendingError;
  uint8_t Buffer[TextBufferSize] = {};
  std::size_t Used = 0;
  // Appending: whether what the file held ended with a line end (or was
  // empty), after the Ctrl-Z cut.
  bool EndedWithLineEnd = true;
};

enum class CtrlZ { CutAtFirst, Keep };

// Opens an existing file for appending. With CtrlZ::CutAtFirst the last 128
// bytes are searched for a Ctrl-Z and the file is cut at the first one.
DosError AppendTextOutput(std::string_view path, CtrlZ ctrlZ, TextOutput& output);
// Creates a new text file; never empties an existing one.
DosError CreateTextOutput(std::string_view path, TextOutput& output);
DosError WriteText(TextOutput& output, std::string_view text);
// Writes out and closes the output; one that failed is closed too, with
// its failure.
DosError CloseTextOutput(TextOutput& output);

// Stops writing an output whose file is given up: its buffer is dropped
// and its file closed.
void AbandonTextOutput(TextOutput& output);

// Writes out what the open text outputs hold; used when a run ends by a
// runtime error or a signal, so that the log keeps what was written
// before it. A buffer whose write the interrupted code had begun is not
// written twice.
void FlushOpenTextOutputs();

// A file the run makes and that must not be left half made (the notice):
// created new (80 when a file of that name exists), and removed when a
// signal or console interrupt ends the run before EndUnfinishedFile, also
// one that arrives as the creation returns. One at a time.
DosError CreateUnfinishedFile(std::string_view path, DosFile& file);
void EndUnfinishedFile();
