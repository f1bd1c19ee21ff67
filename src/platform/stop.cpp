// How a run stops on an error: the runtime error line on the console, as
// DOS programs wrote it, and a line on standard error that says what
// failed, where on the host and why.
#include <cstdio>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/dos_internal.h"

// The high 16 bits come before the colon and the low 16 after it: 0x00123456 gives "0012:3456".
// That is nine characters and the terminator, within the 16-byte buffer.
std::string LocationText(Location where) {
  uint32_t value = static_cast<uint32_t>(where);
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(value >> 16),
                static_cast<unsigned>(value & 0xFFFF));
  return text;
}

// FailureText falls back on these words when the host has none for the code. A code without a case
// still yields text, such as "DOS error 999".
std::string MeaningOfCode(int code) {
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case DosInvalidDrive: return "no such drive";
    case DosNotSameDevice: return "not the same file system";
    case 29: return "write fault";
    case DosFileInUse: return "the file is being written";
    case DosLockViolation: return "locked by another process";
    case DosNotSupported: return "not supported by the file system";
    case DosFileExists: return "a file of that name exists";
    case DosShortRead: return "the file is too short";
    case DosShortWrite: return "the disk is full";
    default: return "DOS error " + std::to_string(code);
  }
}

// The length is tested first because a too-long path is refused with the plain path-not-found
// code, which alone would not tell the user why. The host's own words come next, and the table
// above last.
std::string FailureText(int code, std::string_view path, std::size_t limit) {
  if (code == DosPathNotFound && path.size() > limit)
    return "the path is " + std::to_string(path.size()) + " characters long, longer than DOS allows (" +
           std::to_string(limit) + ")";
  if (code == DosShortRead) return "the file is too short: it ends before what VASK reads of it";
  std::string words = Host().FailureText(code);
  return words.empty() ? MeaningOfCode(code) : words;
}

void WarnOfStop(std::string_view action, std::string_view subject, std::string_view path, std::string_view reason) {
  std::string line(action);
  line += ' ';
  line += subject;
  std::string host = path.empty() ? std::string() : HostPathOf(path);
  // The host path is added only when it tells more than the subject already does.
  if (!host.empty() && host != subject) line += " (" + host + ")";
  line += ": ";
  line += reason;
  line += " (vask-station check tells more)";
  WriteWarning(line);
}

namespace {

// A file by its name; a directory by its whole path.
std::string SubjectOf(Location where, std::string_view path) {
  if (IsConsoleLocation(where)) return "standard output";
  bool directory = where == Location::RunLock || where == Location::InboundLock ||
                   where == Location::NumberingRestoreNetmailDrive ||
                   where == Location::NumberingRestoreCurrent;
  std::size_t split = path.find_last_of("\\/");
  if (directory || split == std::string_view::npos) return std::string(path);
  // "C:\NET\A.CFG" gives "A.CFG"; a path without a separator, such as "C:A.CFG", was returned
  // whole above.
  return std::string(path.substr(split + 1));
}

}  // namespace

// Does not return. The open outputs are flushed first, since ExitProgram ends the process without
// writing their buffers. The DOS line goes to standard output and the explanation to standard
// error.
void FatalStopBecause(int code, Location where, std::string_view path, std::string_view reason) {
  FlushOpenTextOutputs();
  char message[64];
  // The remainder keeps the number to three digits: code 5 prints as 005. The exit level is taken
  // from the full code instead.
  std::snprintf(message, sizeof message, "Runtime error %03d at %s.\r\n", code % 1000, LocationText(where).c_str());
  WriteConsole(message);
  WarnOfStop(ActionAt(where), SubjectOf(where, path), IsConsoleLocation(where) ? std::string_view() : path, reason);
  ExitProgram(code);
}

void FatalStop(int code, Location where, std::string_view path) {
  // These two locations concern a change of directory, so the length quoted in the message must be
  // the directory limit. The limit affects only the wording.
  std::size_t limit = where == Location::NumberingRestoreNetmailDrive || where == Location::NumberingRestoreCurrent
                          ? DirectoryPathLimit
                          : FilePathLimit;
  FatalStopBecause(code, where, path, FailureText(code, path, limit));
}

// Code 0 returns to the caller; any other code ends the run here, so callers need no error path of
// their own.
void StopOnError(int code, Location where, std::string_view path) {
  if (code != 0) FatalStop(code, where, path);
}
