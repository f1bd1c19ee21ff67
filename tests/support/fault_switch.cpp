#include "support/fault_switch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/host.h"
#include "support/test_clock.h"

namespace {

enum class FaultOperation {
  Open,
  Create,
  Read,
  Write,
  Size,
  Truncate,
  Close,
  Remove,
  Rename,
  SetAttributes,
  Identify,
  ChangeDirectory,
  Search,
  KeepNoAttributes,
  Lock
};

struct FaultRule {
  FaultOperation Operation;
  // Matched against the end of the path; when empty, it matches every path.
  std::string Name;
  // Counts from 1. In a fault rule 0 means every matching call; in a pause 0 never holds, as its
  // count is already 1 when compared.
  int Nth = 0;
  int Code = 0;
  // Matching calls so far, which is why the rules are changed in place and must not be copied when
  // checked.
  int Seen = 0;
  // A pause held when the call has returned, not before it.
  bool After = false;
};

bool Loaded = false;
std::vector<FaultRule> Rules;
bool PauseWanted = false;
FaultRule Pause;
std::string PauseFile;
// The wait for the station's locks that VASK_TEST_LOCK_WAIT gives, when
// it does, and how much shorter than the run's first one it is.
std::optional<unsigned> TestLockWait;
std::optional<unsigned> LockWaitCut;

bool OperationNamed(const std::string& name, FaultOperation& operation) {
  static const std::pair<const char*, FaultOperation> Names[] = {
      {"open", FaultOperation::Open},
      {"create", FaultOperation::Create},
      {"read", FaultOperation::Read},
      {"write", FaultOperation::Write},
      {"size", FaultOperation::Size},
      {"truncate", FaultOperation::Truncate},
      {"close", FaultOperation::Close},
      {"remove", FaultOperation::Remove},
      {"rename", FaultOperation::Rename},
      {"identify", FaultOperation::Identify},
      {"setattr", FaultOperation::SetAttributes},
      {"chdir", FaultOperation::ChangeDirectory},
      {"search", FaultOperation::Search},
      {"noattributes", FaultOperation::KeepNoAttributes},
      {"lock", FaultOperation::Lock},
      // The word the rule had before, which tests of earlier branches use.
      {"xattr", FaultOperation::KeepNoAttributes}};
  for (const auto& [text, value] : Names)
    if (name == text) {
      operation = value;
      return true;
    }
  return false;
}

// OPERATION[@NAME]:NTH:CODE, or OPERATION[@NAME]:NTH when withCode is false.
bool ParseRule(const std::string& rule, bool withCode, FaultRule& parsed) {
  std::size_t first = rule.find(':'), second = rule.rfind(':');
  if (first == std::string::npos || (withCode && first == second)) return false;
  std::string head = rule.substr(0, first);
  std::size_t named = head.find('@');
  if (named != std::string::npos) {
    parsed.Name = head.substr(named + 1);
    head = head.substr(0, named);
  }
  if (!OperationNamed(head, parsed.Operation)) return false;
  // Without a code the count runs to the end of the text: "create:2" has its colon at 6 and a size
  // of 8, so one character, "2", is read.
  if (!withCode) second = rule.size();
  parsed.Nth = std::atoi(rule.substr(first + 1, second - first - 1).c_str());
  if (withCode) parsed.Code = std::atoi(rule.substr(second + 1).c_str());
  return true;
}

// A variable of the test build, read as the program reads its own (so that
// a unit test sets it as it sets VASK_DRIVE_X, on every host); empty when
// it is not set.
std::string TestVariable(const char* name) { return NativeHost().EnvValue(name); }

void Load() {
  Loaded = true;
  Rules.clear();
  PauseWanted = false;
  TestLockWait.reset();
  LockWaitCut.reset();
  if (std::string wait = TestVariable("VASK_TEST_LOCK_WAIT"); !wait.empty())
    TestLockWait = static_cast<unsigned>(std::atof(wait.c_str()) * 1000);
  if (std::string rule = TestVariable("VASK_TEST_PAUSE"); !rule.empty()) {
    Pause = FaultRule{};
    bool after = rule.size() > 6 && rule.compare(rule.size() - 6, 6, ":after") == 0;
    if (after) rule.resize(rule.size() - 6);
    PauseWanted = ParseRule(rule, false, Pause);
    Pause.After = after;
    PauseFile = TestVariable("VASK_TEST_PAUSE_FILE");
  }
  std::string all = TestVariable("VASK_TEST_FAULT");
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string rule = all.substr(at, end - at);
    at = end + 1;
    FaultRule parsed;
    if (ParseRule(rule, true, parsed)) Rules.push_back(parsed);
  }
}

// Folds ASCII letters only. The tail need not start at a separator: the name 1.MSG also matches a
// path ending in 21.MSG.
bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i], b = tail[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 0x20);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 0x20);
    if (a != b) return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return true;
  }
  return false;
}

void HoldIfAsked(FaultOperation operation, std::string_view path, bool after = false) {
  // The two moments are told apart before counting, so a pause for after the call counts returned
  // calls only. Only CreateFile and Write ask with after set; for other operations such a pause
  // never holds.
  if (!PauseWanted || Pause.After != after || Pause.Operation != operation || !EndsWithIgnoringCase(path, Pause.Name))
    return;
  if (++Pause.Seen != Pause.Nth) return;
  // The .reached file tells the test that the call is being held; the test lets it go on by making
  // the .go file. After 3000 waits of 10 ms, about 30 seconds, the call goes on anyway, so a lost
  // test cannot hang the run.
  if (std::FILE* reached = std::fopen((PauseFile + ".reached").c_str(), "wb")) std::fclose(reached);
  for (int waited = 0; waited < 3000 && !FileExists(PauseFile + ".go"); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// 0, or the DOS code with which this call of the operation on this DOS
// path is to fail. A pause asked for this call comes first.
int InjectedFault(FaultOperation operation, std::string_view path) {
  if (!Loaded) Load();
  HoldIfAsked(operation, path);
  // The first rule that fires ends the search, and later rules do not count that call. With
  // "write:1:5,write:1:6" the first write fails with 5; the second passes the first rule, now at
  // 2, and fails with 6.
  for (FaultRule& rule : Rules) {
    if (rule.Operation != operation || !EndsWithIgnoringCase(path, rule.Name)) continue;
    ++rule.Seen;
    if (rule.Nth == 0 || rule.Seen == rule.Nth) return rule.Code;
  }
  return 0;
}

// Wrappers must call through this table and not through Host(), which would lead back into
// themselves.
const HostCalls& Native() { return NativeHost(); }

// An injected fault: its code, with no words of the host's.
DosError Injected(FaultOperation operation, std::string_view path) {
  // Code 0 has to give an error that tests false, since the wrappers take that as leave to go on
  // to the host.
  return DosFailure(InjectedFault(operation, path));
}

DosError OpenFile(std::string_view path, OpenAccess access, HostFilePtr& file) {
  if (DosError fault = Injected(FaultOperation::Open, path)) return fault;
  return Native().OpenFile(path, access, file);
}

DosError CreateFile(std::string_view path, HostFilePtr& file) {
  if (DosError fault = Injected(FaultOperation::Create, path)) return fault;
  DosError error = Native().CreateFile(path, file);
  // Held even when the host's call failed, but not after an injected fault, which has returned by
  // then.
  HoldIfAsked(FaultOperation::Create, path, true);
  return error;
}

DosError ReadAt(HostFile& file, int64_t offset, void* bytes, std::size_t count, std::size_t& got) {
  if (DosError fault = Injected(FaultOperation::Read, Native().OpenedPath(file))) return fault;
  return Native().ReadAt(file, offset, bytes, count, got);
}

DosError Write(HostFile& file, int64_t offset, const void* bytes, std::size_t count) {
  std::string_view path = Native().OpenedPath(file);
  if (DosError fault = Injected(FaultOperation::Write, path)) return fault;
  DosError error = Native().Write(file, offset, bytes, count);
  HoldIfAsked(FaultOperation::Write, path, true);
  return error;
}

DosError FileSize(HostFile& file, int64_t& size) {
  if (DosError fault = Injected(FaultOperation::Size, Native().OpenedPath(file))) return fault;
  return Native().FileSize(file, size);
}

DosError Truncate(HostFile& file, int64_t size) {
  if (DosError fault = Injected(FaultOperation::Truncate, Native().OpenedPath(file))) return fault;
  return Native().Truncate(file, size);
}

DosError RemoveFile(std::string_view path) {
  if (DosError fault = Injected(FaultOperation::Remove, path)) return fault;
  return Native().RemoveFile(path);
}

DosError IdentifyDirectory(std::string_view path, DirectoryId& id) {
  if (DosError fault = Injected(FaultOperation::Identify, path)) return fault;
  return Native().IdentifyDirectory(path, id);
}

// A failing close still closes the file, as the host's would.
DosError CloseFile(HostFile& file) {
  // Checked before the host closes the file, because the path is asked of the open file. The
  // injected fault wins over the host's own error.
  DosError fault = Injected(FaultOperation::Close, Native().OpenedPath(file));
  DosError error = Native().CloseFile(file);
  return fault ? fault : error;
}

DosError Rename(std::string_view oldPath, std::string_view newPath) {
  // Rules and pauses match the new name, not the old one.
  if (DosError fault = Injected(FaultOperation::Rename, newPath)) return fault;
  return Native().Rename(oldPath, newPath);
}

DosError SetAttributes(std::string_view path, uint8_t attr, const FileId* expected) {
  if (DosError fault = Injected(FaultOperation::SetAttributes, path)) return fault;
  if (InjectedFault(FaultOperation::KeepNoAttributes, path)) return DosFailure(DosNotSupported);
  DosError error = Native().SetAttributes(path, attr, expected);
  HoldIfAsked(FaultOperation::SetAttributes, path, true);
  return error;
}

DosError SetEntryAttributes(HostListing& listing, std::size_t index, uint8_t attr) {
  std::string path = Native().ListedPath(listing, index);
  if (DosError fault = Injected(FaultOperation::SetAttributes, path)) return fault;
  if (InjectedFault(FaultOperation::KeepNoAttributes, path)) return DosFailure(DosNotSupported);
  return Native().SetEntryAttributes(listing, index, attr);
}

// A file system that cannot store attributes keeps none.
DosError KeepsAttributes(std::string_view directory, bool& keeps) {
  DosError error = Native().KeepsAttributes(directory, keeps);
  if (!error && InjectedFault(FaultOperation::KeepNoAttributes, directory)) keeps = false;
  return error;
}

// A run waits for other runs this long in all in the test build, when
// VASK_TEST_LOCK_WAIT gives the seconds: the first wait the run asks for
// is cut to that, and every later one by as much, so that what the run
// asks for after a wait is still what it asks for, shortened.
DosError LockEntry(std::string_view path, bool directory, unsigned& waitMilliseconds) {
  if (DosError fault = Injected(FaultOperation::Lock, path)) return fault;
  if (!TestLockWait || waitMilliseconds == 0) return Native().LockEntry(path, directory, waitMilliseconds);
  if (!LockWaitCut) LockWaitCut = waitMilliseconds - std::min(*TestLockWait, waitMilliseconds);
  unsigned given = waitMilliseconds - std::min(*LockWaitCut, waitMilliseconds);
  unsigned left = given;
  DosError error = Native().LockEntry(path, directory, left);
  waitMilliseconds -= given - left;
  return error;
}

// The check's look at a lock opens what the lock is taken on, as a run's
// lock does: it fails as that would.
DosError IsEntryLocked(std::string_view path, bool directory, bool& locked) {
  // Shares the "lock" counts with LockEntry, so a look at a lock can use up the Nth call a rule is
  // meant for.
  if (DosError fault = Injected(FaultOperation::Lock, path)) return fault;
  return Native().IsEntryLocked(path, directory, locked);
}

// A change of directory enters a host folder, matched by its name.
DosError EnterFolder(const std::string& folder) {
  if (DosError fault = Injected(FaultOperation::ChangeDirectory, folder)) return fault;
  return Native().EnterFolder(folder);
}

DosError ListDirectory(std::string_view directory, std::shared_ptr<HostListing>& listing,
                       std::vector<ListedName>& names) {
  if (DosError fault = Injected(FaultOperation::Search, directory)) return fault;
  return Native().ListDirectory(directory, listing, names);
}

HostCalls MakeTestHost() {
  // Starting from the native table keeps calls without a wrapper, such as OpenedPath, working as
  // the host's own.
  HostCalls calls = Native();
  calls.ReadClock = ReadTestClock;
  calls.TickCount = TestTickCount;
  calls.OpenFile = OpenFile;
  calls.CreateFile = CreateFile;
  calls.ReadAt = ReadAt;
  calls.Write = Write;
  calls.CloseFile = CloseFile;
  calls.FileSize = FileSize;
  calls.Truncate = Truncate;
  calls.RemoveFile = RemoveFile;
  calls.IdentifyDirectory = IdentifyDirectory;
  calls.Rename = Rename;
  calls.SetAttributes = SetAttributes;
  calls.SetEntryAttributes = SetEntryAttributes;
  calls.KeepsAttributes = KeepsAttributes;
  calls.LockEntry = LockEntry;
  calls.IsEntryLocked = IsEntryLocked;
  calls.EnterFolder = EnterFolder;
  calls.ListDirectory = ListDirectory;
  return calls;
}

}  // namespace

void ReloadFaults() { Load(); }

const HostCalls& Host() {
  // Built once, at the first use; reloading the faults changes the rules behind the wrappers and
  // leaves this table as it is.
  static const HostCalls TestHost = MakeTestHost();
  return TestHost;
}
