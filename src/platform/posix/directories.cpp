// The run's one record of each host directory, and the one call through
// which every change the run makes passes. The record's contract (what it
// holds, and the rule that keeps it true to what the run read and did)
// stands in posix_host.h, "The directory cache".
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/posix/posix_host.h"
#include "shared/name_order.h"

namespace {

constexpr std::size_t NoSlot = SIZE_MAX;

// What a later pass needs of an entry's reading, in 32 bytes: its inode,
// size and times (the device is the directory's), and what storage held.
// A reading whose size or times these cannot hold is not kept.
struct KeptReading {
  uint64_t Inode = 0;
  // Nanoseconds since the epoch.
  int64_t Modified = 0;
  int64_t Changed = 0;
  uint32_t Size = 0;
  uint8_t Stored = 0;
  uint8_t Marks = 0;
};
static_assert(sizeof(KeptReading) == 32);

enum KeptMark : uint8_t {
  IsKept = 1,
  StoredValid = 2,
  StampPresent = 4,
  StampCurrent = 8,
  OwnerWritable = 16,
  IsDirectory = 32,
  StampUnvouched = 64,
};

}  // namespace

struct HostDirectory {
  // The names, none while the run has not read the directory.
  std::shared_ptr<DirectoryNames> Names;
  // Case-blind lookups since the reading.
  unsigned Lookups = 0;
  // The index: each slot plus one, at the place the hash of its name's
  // upper case gives, or the next free one (0 is free); and how many it
  // holds.
  std::vector<uint32_t> Index;
  std::size_t Indexed = 0;
  // Where a name the run looks for in the directory's order is looked for
  // first (just past the last one found), and the slot a pass read last:
  // the entry a pass renames or stores attributes on is the one it found.
  std::size_t Next = 0;
  std::size_t LastRead = NoSlot;
  // What the passes read of each slot, where it may be taken over, and
  // the device of the entries kept.
  std::vector<KeptReading> Kept;
  dev_t Device = 0;
  // The subdirectories found on the way along paths: the name as a path
  // gave it, and the host path it led to.
  std::vector<std::pair<std::string, std::string>> Subdirectories;
};

namespace {

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool IsSameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// FNV-1a over the upper case of the name: names that equal each other
// case-blind land on one place.
uint64_t HashOfUpperCase(std::string_view name) {
  uint64_t hash = 14695981039346656037u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(AsciiUpper(c));
    hash *= 1099511628211u;
  }
  return hash;
}

// A copy of items with room for a few more, the growth of the reading
// let go.
template <typename Items>
void Fit(Items& items, std::size_t room) {
  Items fitted;
  fitted.reserve(items.size() + room);
  fitted.assign(items.begin(), items.end());
  items.swap(fitted);
}

// Reads the names of a directory: false when it cannot be read. What the
// reading grew by is given back, with room for the few names the run adds
// to a directory it reads (the notice, the files moved there).
bool ReadNames(const std::string& hostDirectory, DirectoryNames& names) {
  if (!ReadDirectoryEntries(hostDirectory, names)) return false;
  constexpr std::size_t RoomForNames = 32;
  Fit(names.Text, RoomForNames * 16);
  Fit(names.Starts, RoomForNames);
  Fit(names.Kinds, RoomForNames);
  Fit(names.Gone, RoomForNames);
  return true;
}

HostDirectory& RecordOf(const std::string& hostDirectory) {
  std::shared_ptr<HostDirectory>& record = HostState().HostDirectories[hostDirectory];
  if (!record) record = std::make_shared<HostDirectory>();
  return *record;
}

// A reading of the directory becomes the record's names: lookups start
// over, and no earlier slot means anything in it.
void TakeNames(HostDirectory& record, std::shared_ptr<DirectoryNames> names) {
  record.Names = std::move(names);
  record.Lookups = 0;
  record.Index.clear();
  record.Indexed = 0;
  record.Next = 0;
  record.LastRead = NoSlot;
}

void PlaceInIndex(HostDirectory& record, std::size_t slot) {
  std::size_t mask = record.Index.size() - 1;
  std::size_t at = HashOfUpperCase(record.Names->Name(slot)) & mask;
  while (record.Index[at] != 0) at = (at + 1) & mask;
  record.Index[at] = static_cast<uint32_t>(slot + 1);
  ++record.Indexed;
}

// Every name the run does not know to be gone, at twice as many places as
// names, so that a lookup meets few others.
void MakeIndex(HostDirectory& record) {
  const DirectoryNames& names = *record.Names;
  std::size_t size = 16;
  while (size < 2 * (names.Count() + 1)) size *= 2;
  record.Index.assign(size, 0);
  record.Indexed = 0;
  for (std::size_t slot = 0; slot < names.Count(); ++slot)
    if (!names.Gone[slot]) PlaceInIndex(record, slot);
}

void AddToIndex(HostDirectory& record, std::size_t slot) {
  if (record.Index.empty()) return;
  if (2 * (record.Indexed + 1) > record.Index.size())
    MakeIndex(record);
  else
    PlaceInIndex(record, slot);
}

// Calls visit with each slot not gone whose name equals name case-blind,
// until it returns true.
template <typename Visit>
void VisitCaseVariants(HostDirectory& record, std::string_view name, Visit visit) {
  const DirectoryNames& names = *record.Names;
  if (record.Index.empty()) MakeIndex(record);
  std::size_t mask = record.Index.size() - 1;
  for (std::size_t at = HashOfUpperCase(name) & mask; record.Index[at] != 0; at = (at + 1) & mask) {
    std::size_t slot = record.Index[at] - 1;
    if (!names.Gone[slot] && IsSameCaseBlind(names.Name(slot), name) && visit(slot)) return;
  }
}

// Of the names that equal name case-blind, name itself if it is one, or
// else the first in byte order.
bool FindCaseBlind(HostDirectory& record, std::string_view name, std::string& found) {
  const DirectoryNames& names = *record.Names;
  ++record.Lookups;
  std::size_t first = NoSlot;
  bool exact = false;
  auto consider = [&](std::size_t slot) {
    std::string_view candidate = names.Name(slot);
    if (candidate == name) {
      first = slot;
      exact = true;
      return true;
    }
    if (first == NoSlot || candidate < names.Name(first)) first = slot;
    return false;
  };
  if (record.Index.empty() && record.Lookups < 2) {
    for (std::size_t slot = 0; slot < names.Count() && !exact; ++slot)
      if (!names.Gone[slot] && IsSameCaseBlind(names.Name(slot), name)) consider(slot);
  } else {
    VisitCaseVariants(record, name, consider);
  }
  if (first == NoSlot) return false;
  found = names.Name(first);
  return true;
}

// The slot of the entry named exactly name that the run does not know to
// be gone, or NoSlot. The run meets names in the directory's order: the
// entry a pass read last, then the names just past the last one found,
// and only then the index.
std::size_t FindSlot(HostDirectory& record, std::string_view name) {
  const DirectoryNames& names = *record.Names;
  auto isIt = [&](std::size_t slot) { return !names.Gone[slot] && names.Name(slot) == name; };
  if (record.LastRead < names.Count() && isIt(record.LastRead)) return record.LastRead;
  std::size_t end = std::min(names.Count(), record.Next + NamesLookedAhead);
  for (std::size_t slot = record.Next; slot < end; ++slot)
    if (isIt(slot)) {
      record.Next = slot + 1;
      return slot;
    }
  std::size_t found = NoSlot;
  VisitCaseVariants(record, name, [&](std::size_t slot) {
    if (names.Name(slot) != name) return false;
    found = slot;
    return true;
  });
  if (found != NoSlot) record.Next = found + 1;
  return found;
}

// What was kept of the entries that stayed goes over to the fresh names.
void TakeOverKeptReadings(HostDirectory& record, const DirectoryNames& fresh) {
  if (record.Kept.empty() || !record.Names) return;
  std::vector<KeptReading> kept(fresh.Count());
  bool any = false;
  record.Next = 0;
  for (std::size_t slot = 0; slot < fresh.Count(); ++slot) {
    std::size_t earlier = FindSlot(record, fresh.Name(slot));
    if (earlier == NoSlot || earlier >= record.Kept.size() || !(record.Kept[earlier].Marks & IsKept)) continue;
    kept[slot] = record.Kept[earlier];
    any = true;
  }
  record.Kept.clear();
  if (any) record.Kept = std::move(kept);
}

// A time within what 64 bits of nanoseconds hold, as nanoseconds.
bool TakeNanoseconds(const struct timespec& time, int64_t& nanoseconds) {
  constexpr int64_t Limit = 9000000000;
  if (time.tv_sec <= -Limit || time.tv_sec >= Limit) return false;
  nanoseconds = static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
  return true;
}

struct timespec TimeOf(int64_t nanoseconds) {
  int64_t seconds = nanoseconds / 1000000000, rest = nanoseconds % 1000000000;
  if (rest < 0) {
    --seconds;
    rest += 1000000000;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest)};
}

bool MakeKept(const EntryReading& reading, KeptReading& kept) {
  if (reading.Size < 0 || reading.Size > UINT32_MAX) return false;
  if (!TakeNanoseconds(reading.Modified, kept.Modified) || !TakeNanoseconds(reading.Changed, kept.Changed))
    return false;
  kept.Inode = static_cast<uint64_t>(reading.Inode);
  kept.Size = static_cast<uint32_t>(reading.Size);
  kept.Stored = reading.Stored;
  kept.Marks = IsKept | (reading.StoredValid ? StoredValid : 0) | (reading.StampPresent ? StampPresent : 0) |
               (reading.StampCurrent ? StampCurrent : 0) | (reading.OwnerWritable ? OwnerWritable : 0) |
               (reading.IsDirectory ? IsDirectory : 0) | (reading.StampUnvouched ? StampUnvouched : 0);
  return true;
}

// A subdirectory the run adds or removes (or one whose name now stands
// for another entry) leads elsewhere: the walks through it are made again.
bool ForgetSubdirectory(HostDirectory& record, std::string_view name) {
  auto leadsThere = [name](const std::pair<std::string, std::string>& known) {
    std::size_t slash = known.second.find_last_of('/');
    return IsSameCaseBlind(known.first, name) || std::string_view(known.second).substr(slash + 1) == name;
  };
  auto gone = std::remove_if(record.Subdirectories.begin(), record.Subdirectories.end(), leadsThere);
  if (gone == record.Subdirectories.end()) return false;
  record.Subdirectories.erase(gone, record.Subdirectories.end());
  return true;
}

// The run looks a name up in a directory right after it read it (the free
// name for the notice after the numbering's pass): a reading that served
// that one lookup and no more (no reading of an entry kept, no index made)
// is given up when a pass reads another directory, and a later lookup
// reads the directory anew.
void GiveUpNamesLookedUpOnce(const std::string& passDirectory) {
  for (auto& [path, record] : HostState().HostDirectories)
    if (record->Names && record->Lookups > 0 && record->Kept.empty() && record->Index.empty() && path != passDirectory)
      TakeNames(*record, nullptr);
}

}  // namespace

// The index compares names by their ASCII upper case, as DOS does.
std::string PosixFoldName(std::string_view name) { return UpperCase(name); }

bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found) {
  HostDirectory& record = RecordOf(hostDirectory);
  if (!record.Names) {
    // A directory that cannot be read has no names to find, for the rest
    // of the run, as a search would find none.
    auto names = std::make_shared<DirectoryNames>();
    if (!ReadNames(hostDirectory, *names)) names = std::make_shared<DirectoryNames>();
    record.Kept.clear();
    TakeNames(record, std::move(names));
  }
  return FindCaseBlind(record, name, found);
}

bool ResolveToCaseVariant(HostPath& resolved) {
  std::string found;
  if (!FindEntry(resolved.Directory, resolved.Name, found) || found == resolved.Name) return false;
  resolved.Name = found;
  resolved.Path = JoinHostPath(resolved.Directory, found);
  return true;
}

bool FindDirectory(const std::string& hostParent, std::string_view name, std::string& hostDirectory) {
  HostDirectory& record = RecordOf(hostParent);
  for (const auto& [given, path] : record.Subdirectories)
    if (given == name) {
      hostDirectory = path;
      return true;
    }
  struct stat facts {};
  std::string exact = JoinHostPath(hostParent, name);
  if (stat(exact.c_str(), &facts) == 0) {
    if (!S_ISDIR(facts.st_mode)) return false;
    hostDirectory = exact;
  } else {
    std::string found;
    if (!FindEntry(hostParent, name, found)) return false;
    std::string variant = JoinHostPath(hostParent, found);
    if (stat(variant.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return false;
    hostDirectory = variant;
  }
  record.Subdirectories.emplace_back(name, hostDirectory);
  return true;
}

bool FindResolvedDirectory(const std::string& dosDirectory, std::string& hostDirectory) {
  const auto& resolved = HostState().ResolvedDirectories;
  auto known = resolved.find(dosDirectory);
  if (known == resolved.end()) return false;
  hostDirectory = known->second;
  return true;
}

void NoteResolvedDirectory(std::string dosDirectory, const std::string& hostDirectory) {
  HostState().ResolvedDirectories.emplace(std::move(dosDirectory), hostDirectory);
}

bool ReadDirectoryForPass(const std::string& hostDirectory, std::shared_ptr<HostDirectory>& record,
                          std::shared_ptr<const DirectoryNames>& names) {
  GiveUpNamesLookedUpOnce(hostDirectory);
  std::shared_ptr<HostDirectory>& held = HostState().HostDirectories[hostDirectory];
  if (!held) held = std::make_shared<HostDirectory>();
  auto fresh = std::make_shared<DirectoryNames>();
  if (!ReadNames(hostDirectory, *fresh)) return false;
  TakeOverKeptReadings(*held, *fresh);
  TakeNames(*held, fresh);
  record = held;
  names = std::move(fresh);
  return true;
}

bool FindKeptReading(HostDirectory& record, const DirectoryNames& names, std::size_t slot, EntryReading& earlier) {
  if (record.Names.get() != &names || slot >= record.Kept.size()) return false;
  const KeptReading& kept = record.Kept[slot];
  if (!(kept.Marks & IsKept)) return false;
  earlier = EntryReading{};
  earlier.Valid = true;
  earlier.Reusable = true;
  earlier.IsDirectory = kept.Marks & IsDirectory;
  earlier.StoredValid = kept.Marks & StoredValid;
  earlier.Stored = kept.Stored;
  earlier.StampPresent = kept.Marks & StampPresent;
  earlier.StampCurrent = kept.Marks & StampCurrent;
  earlier.StampUnvouched = kept.Marks & StampUnvouched;
  earlier.OwnerWritable = kept.Marks & OwnerWritable;
  earlier.Device = record.Device;
  earlier.Inode = static_cast<ino_t>(kept.Inode);
  earlier.Size = kept.Size;
  earlier.Modified = TimeOf(kept.Modified);
  earlier.Changed = TimeOf(kept.Changed);
  earlier.Kind = names.Kinds[slot];
  earlier.Attr = FormAttributes(earlier, names.Name(slot));
  return true;
}

void KeepReading(HostDirectory& record, const DirectoryNames& names, std::size_t slot, const EntryReading* reading) {
  // A pass whose reading of the directory is no longer the record's keeps
  // nothing.
  if (record.Names.get() != &names) return;
  record.LastRead = slot;
  KeptReading kept;
  // The entries kept lie on one device, the directory's.
  bool keep = reading && reading->Reusable && MakeKept(*reading, kept) &&
              (record.Kept.empty() || reading->Device == record.Device);
  if (!keep) {
    if (slot < record.Kept.size()) record.Kept[slot].Marks = 0;
    return;
  }
  if (record.Kept.empty()) record.Device = reading->Device;
  if (record.Kept.size() < names.Count()) record.Kept.resize(names.Count());
  record.Kept[slot] = kept;
}

void NoteChange(Change change, const std::string& hostDirectory, std::string_view name) {
  PosixState& state = HostState();
  if (change == Change::CurrentDirectory) {
    // A DOS directory text may stand for another directory now.
    state.ResolvedDirectories.clear();
    return;
  }
  auto known = state.HostDirectories.find(hostDirectory);
  if (known == state.HostDirectories.end()) return;
  HostDirectory& record = *known->second;
  if (change != Change::Changed && ForgetSubdirectory(record, name)) state.ResolvedDirectories.clear();
  if (!record.Names) return;
  DirectoryNames& names = *record.Names;
  if (change == Change::Added) {
    // The run adds a name only where a lookup found none like it.
    names.Add(name, EntryKind::Unknown);
    AddToIndex(record, names.Count() - 1);
    return;
  }
  if (change == Change::Changed && record.Kept.empty()) return;
  std::size_t slot = FindSlot(record, name);
  if (slot == NoSlot) return;
  // What was read of the entry no longer holds.
  if (slot < record.Kept.size()) record.Kept[slot].Marks = 0;
  if (change == Change::Removed) names.Gone[slot] = true;
}
