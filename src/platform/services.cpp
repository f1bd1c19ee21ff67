// The DOS services that are the host's own but for the DOS rules kept here:
// the environment, the clock, the console, the current directories and the
// path length rule.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/layer.h"

namespace {

// The layer's own process-wide state.
struct LayerState {
  std::string FirstArgument;
  // Texts CurrentDirectory handed out: given back to ChangeDirectory they
  // restore what they stood for, whatever their length.
  std::vector<std::string> Issued;
};

LayerState Layer;

}  // namespace

void StartPlatform(int argc, char** argv) {
  // With no argument given, the stored text is empty, so FirstArgument can be called either way.
  Layer.FirstArgument = argc > 1 ? argv[1] : "";
  Host().Start();
  // On an interrupt, text still waiting in the buffers of open outputs is written out.
  Host().OnInterrupt(&FlushOpenTextOutputs);
}

void ResetPlatform() {
  // Texts issued before the reset lose their exemption: ChangeDirectory then holds them to the
  // length limit like any other path.
  Layer.Issued.clear();
  Host().Reset();
}

// The name is upper-cased before the lookup, so "path" and "PATH" ask the host for the same
// variable.
std::string EnvValue(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return Host().EnvValue(upper);
}

std::string FirstArgument() { return Layer.FirstArgument; }

DateRec SystemDate() {
  ClockReading now;
  Host().ReadClock(now);
  return DateRec{now.Year, now.Month, now.Day, now.DayOfWeek};
}

TimeRec SystemTime() {
  ClockReading now;
  // A leap second read as 60 is reported as 59, which keeps the field within 0 to 59. The last
  // field counts hundredths: 987654321 ns / 10000000 gives 98.
  Host().ReadClock(now);
  return TimeRec{now.Hour, now.Minute, static_cast<uint16_t>(now.Second > 59 ? 59 : now.Second),
                 static_cast<uint16_t>(now.Nanoseconds / 10000000)};
}

int32_t TickCount() { return Host().TickCount(); }

int SetAttributes(std::string_view path, uint8_t attr) {
  if (path.size() > FilePathLimit) return DosPathNotFound;
  return Host().SetAttributes(path, attr);
}

// Works only while the search stands on a found entry: once SearchNext runs out, it sets a nonzero
// status and drops the listing. The entry is reached by its index in that listing, not by looking
// its path up again.
int SetFoundAttributes(const SearchRec& search, uint8_t attr) {
  if (search.SearchStatus != 0 || !search.Listing) return DosNoMoreFiles;
  // The path the entry is named by, as DOS would hold it.
  if (search.Directory.size() + search.Found.Name.size() > FilePathLimit) return DosPathNotFound;
  return Host().SetEntryAttributes(*search.Listing, search.FoundIndex, attr);
}

int RenameFile(std::string_view oldPath, std::string_view newPath) {
  if (oldPath.size() > FilePathLimit || newPath.size() > FilePathLimit) return DosPathNotFound;
  return Host().Rename(oldPath, newPath);
}

// A path over the limit counts as absent; the caller gets no separate error for it.
bool EntryExists(std::string_view path) { return path.size() <= FilePathLimit && Host().EntryExists(path); }

int IdentifyDirectory(std::string_view path, DirectoryId& id) {
  if (path.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().IdentifyDirectory(path, id);
}

int KeepsAttributes(std::string_view directory, bool& keeps) {
  if (directory.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().KeepsAttributes(directory, keeps);
}

std::string HostPathOf(std::string_view path) { return Host().HostPathOf(path); }

std::string FoldName(std::string_view name) { return Host().FoldName(name); }

int FindWriteHindrance(std::string_view path, WriteHindrance& hindrance) {
  // Set before the length check, so that a refused path does not leave the caller's old value
  // standing.
  hindrance = WriteHindrance::None;
  if (path.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().FindWriteHindrance(path, hindrance);
}

int LockDirectory(std::string_view directory, unsigned waitSeconds) {
  if (directory.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().LockDirectory(directory, waitSeconds);
}

int IsDirectoryLocked(std::string_view directory, bool& locked) {
  locked = false;
  if (directory.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().IsDirectoryLocked(directory, locked);
}

std::string CompatibilityLayer() { return Host().CompatibilityLayer(); }

std::string CurrentDirectory(int drive) {
  std::string text = Host().CurrentDirectory(drive);
  // Each distinct text is kept once, so repeated calls for the same directory do not grow the
  // list.
  if (std::find(Layer.Issued.begin(), Layer.Issued.end(), text) == Layer.Issued.end()) Layer.Issued.push_back(text);
  return text;
}

int ChangeDirectory(std::string_view path) {
  // The comparison is exact: an issued text changed by even one character falls under the length
  // limit again.
  bool issued = std::find(Layer.Issued.begin(), Layer.Issued.end(), path) != Layer.Issued.end();
  if (!issued && path.size() > DirectoryPathLimit) return DosPathNotFound;
  return Host().ChangeDirectory(path);
}

int WriteConsole(std::string_view text) { return Host().WriteOutput(text); }

void WriteWarning(std::string_view text) {
  std::string line = "VASK: ";
  line += text;
  line += "\r\n";
  Host().WriteError(line);
}

// The level is cut to its low byte, so 300 ends as 44. std::_Exit runs no static destructors or
// atexit handlers, so buffered text must be flushed before this call, as FatalStopBecause does.
void ExitProgram(int level) {
  Host().Exit(level & 0xFF);
  std::_Exit(level & 0xFF);
}
