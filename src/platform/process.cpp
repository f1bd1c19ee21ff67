// The process as DOS gives it: the start, the environment, the first
// argument, the form of its paths (chosen once), what another program
// hands over on standard input, the clock, the console with its runtime
// error line, and the exit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/drive_table.h"
#include "platform/files.h"
#include "platform/host.h"

namespace {

// The layer's own process-wide state (the drive table is drive_table.cpp's).
struct LayerState {
  std::string FirstArgument;
  // The form of every path the layer takes and gives (dos.h), chosen by
  // ChoosePathForm before any path is used; read by drives.cpp and
  // search.cpp, and by the code above the layer through ChosenPathForm.
  PathForm Form = PathForm::Dos;
};

LayerState Layer;

}  // namespace

// Takes the first argument as an own copy, empty when the program was run without one, so
// FirstArgument needs no argv later. The host is started before the handler that flushes open text
// outputs on an interrupt is registered.
void StartPlatform(int argc, char** argv) {
  Layer.FirstArgument = argc > 1 ? argv[1] : "";
  Host().Start();
  Host().OnInterrupt(&FlushOpenTextOutputs);
}

void ResetPlatform() {
  ForgetDrives();
  Host().Reset();
  Layer.Form = PathForm::Dos;
}

DosError ChoosePathForm(PathForm form) {
  if (form == Layer.Form) return {};
  // Every DOS path meets the drive table first: once it is learnt, the
  // host's records hold what DOS paths led to.
  if (Layer.Form != PathForm::Dos || Drives().Known)
    return DosError{DosGeneralFailure, "the form of paths is chosen once, before any path is used"};
  if (!Host().TakeHostPaths) return DosError{DosNotSupported, "this host takes DOS paths alone, not its own"};
  Host().TakeHostPaths();
  Layer.Form = form;
  return {};
}

PathForm ChosenPathForm() { return Layer.Form; }

// The name is upper-cased before the host is asked, so "path" and "Path" both look up PATH.
std::string EnvValue(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return Host().EnvValue(upper);
}

std::string FirstArgument() { return Layer.FirstArgument; }

DosError ReadStandardInput(std::string& bytes, std::size_t most) {
  bytes.clear();
  if (!Host().ReadInput) return DosError{DosNotSupported, "this host takes no input from another program"};
  return Host().ReadInput(bytes, most);
}

// The clock is read anew here and in SystemTime, so a date and a time taken around midnight can
// belong to different days.
DateRec SystemDate() {
  ClockReading now;
  Host().ReadClock(now);
  return DateRec{now.Year, now.Month, now.Day, now.DayOfWeek};
}

TimeRec SystemTime() {
  ClockReading now;
  Host().ReadClock(now);
  // A leap second, 60, is given as 59. Nanoseconds are cut down to hundredths: 987654321 gives 98.
  return TimeRec{now.Hour, now.Minute, static_cast<uint16_t>(now.Second > 59 ? 59 : now.Second),
                 static_cast<uint16_t>(now.Nanoseconds / 10000000)};
}

int32_t TickCount() { return Host().TickCount(); }

void Delay(unsigned milliseconds) { Host().Delay(milliseconds); }

std::string CompatibilityLayer() { return Host().CompatibilityLayer(); }

DosError WriteConsole(std::string_view text) { return Host().WriteOutput(text); }

std::string RuntimeErrorLine(int code, uint32_t location) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code % 1000,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
  return line;
}

DosError WriteRuntimeErrorLine(int code, uint32_t location) {
  FlushOpenTextOutputs();
  return WriteConsole(RuntimeErrorLine(code, location) + "\r\n");
}

std::string MeaningOfCode(int code) {
  switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosInvalidHandle: return "invalid handle";
    case DosNotEnoughMemory: return "not enough memory";
    case DosInvalidDrive: return "no such drive";
    case DosNotSameDevice: return "not the same file system";
    case DosWriteFault: return "write fault";
    case DosFileInUse: return "the file is being written";
    case DosLockViolation: return "locked by another process";
    case DosNotSupported: return "not supported by the file system";
    case DosFileExists: return "a file of that name exists";
    case DosShortRead: return "the file is too short";
    case DosShortWrite: return "the disk is full";
    default: return "DOS error " + std::to_string(code);
  }
}

void WriteWarning(std::string_view text) {
  std::string line = "VASK: ";
  line += text;
  line += "\r\n";
  Host().WriteError(line);
}

void ExitProgram(int level) {
  // Only the low byte is kept: 256 ends as 0, and -1 as 255.
  Host().Exit(level & 0xFF);
  // Reached only if the host's exit returns. It runs no destructors or atexit handlers and nothing
  // is flushed here, so callers must flush buffered output beforehand.
  std::_Exit(level & 0xFF);
}
