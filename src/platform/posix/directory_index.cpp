// What this run knows of directories: the names in each directory it has
// read, by their upper-case form, so that a case-blind lookup or a check
// that a new name is free costs no second pass over a directory; and the
// directories it has found on the way along paths.
//
// The index is kept up to date with the run's own creations and renames.
// Names another process adds meanwhile may be missing from it; that never
// costs a file, as creating and renaming never replace an existing name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/posix/posix_host.h"

namespace {

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

NamesByUpperCase& IndexOf(const std::string& hostDirectory) {
  PosixState& state = HostState();
  auto known = state.Indexes.find(hostDirectory);
  if (known != state.Indexes.end()) return known->second;
  // A search's reading of the directory serves, if there is one.
  auto listed = state.Listed.find(hostDirectory);
  if (listed != state.Listed.end()) {
    std::shared_ptr<const std::vector<std::string>> names = std::move(listed->second.Names);
    state.Listed.erase(listed);
    LearnDirectory(hostDirectory, *names);
  } else {
    std::vector<std::string> names;
    ReadDirectoryNames(hostDirectory, names);
    LearnDirectory(hostDirectory, names);
  }
  return state.Indexes[hostDirectory];
}

// A change the run makes to a directory it has read but not indexed: the
// reading no longer stands for it, and a lookup reads it anew.
bool ForgetsUnindexedReading(const std::string& hostDirectory) {
  PosixState& state = HostState();
  if (state.Indexes.count(hostDirectory)) return false;
  state.Listed.erase(hostDirectory);
  return true;
}

bool IsSameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Of the names that equal name case-blind, name itself if it is one, or
// else the first in byte order, as the index finds it.
bool FindAmong(const std::vector<std::string>& names, std::string_view name, std::string& found) {
  const std::string* first = nullptr;
  for (const std::string& candidate : names) {
    if (!IsSameCaseBlind(candidate, name)) continue;
    if (candidate == name) {
      found = candidate;
      return true;
    }
    if (!first || candidate < *first) first = &candidate;
  }
  if (!first) return false;
  found = *first;
  return true;
}


}  // namespace

// The index compares names by their ASCII upper case, as DOS does.
std::string PosixFoldName(std::string_view name) { return UpperCase(name); }

bool ReadDirectoryNames(const std::string& hostDirectory, std::vector<std::string>& names,
                        std::vector<EntryKind>* kinds) {
  names.clear();
  if (kinds) kinds->clear();
  int handle = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  bool read = ReadDirectoryEntries(handle, names, kinds);
  close(handle);
  return read;
}

void NoteDirectoryListed(const std::string& hostDirectory, std::shared_ptr<const std::vector<std::string>> names) {
  PosixState& state = HostState();
  state.Indexes.erase(hostDirectory);
  state.Listed[hostDirectory] = ListedNames{std::move(names), false};
}

void LearnDirectory(const std::string& hostDirectory, const std::vector<std::string>& names) {
  NamesByUpperCase index;
  index.reserve(names.size());
  for (const std::string& name : names) index[UpperCase(name)].push_back(name);
  HostState().Indexes[hostDirectory] = std::move(index);
}

bool FindEntry(const std::string& hostDirectory, std::string_view name, std::string& found) {
  // One lookup in what a search read (a free name for the notice among
  // thousands of messages) costs one look over the names, no index.
  auto& listed = HostState().Listed;
  auto reading = listed.find(hostDirectory);
  if (reading != listed.end() && !reading->second.LookedUp) {
    reading->second.LookedUp = true;
    return FindAmong(*reading->second.Names, name, found);
  }
  NamesByUpperCase& index = IndexOf(hostDirectory);
  auto entry = index.find(UpperCase(name));
  if (entry == index.end() || entry->second.empty()) return false;
  const std::vector<std::string>& names = entry->second;
  if (std::find(names.begin(), names.end(), name) != names.end())
    found = name;
  else
    found = *std::min_element(names.begin(), names.end());
  return true;
}

bool ResolveToCaseVariant(HostPath& resolved) {
  std::string found;
  if (!FindEntry(resolved.Directory, resolved.Name, found) || found == resolved.Name) return false;
  resolved.Name = found;
  resolved.Path = JoinHostPath(resolved.Directory, found);
  return true;
}

void NoteEntryAdded(const std::string& hostDirectory, std::string_view name) {
  if (ForgetsUnindexedReading(hostDirectory)) return;
  auto& indexes = HostState().Indexes;
  auto known = indexes.find(hostDirectory);
  if (known == indexes.end()) return;
  std::vector<std::string>& names = known->second[UpperCase(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

void NoteEntryRemoved(const std::string& hostDirectory, std::string_view name) {
  if (ForgetsUnindexedReading(hostDirectory)) return;
  auto& indexes = HostState().Indexes;
  auto known = indexes.find(hostDirectory);
  if (known == indexes.end()) return;
  auto entry = known->second.find(UpperCase(name));
  if (entry == known->second.end()) return;
  std::vector<std::string>& names = entry->second;
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

bool FindDirectory(const std::string& hostParent, std::string_view name, std::string& hostDirectory) {
  std::string key = hostParent;
  key += '\0';
  key += name;
  auto& knownDirectories = HostState().KnownDirectories;
  auto known = knownDirectories.find(key);
  if (known != knownDirectories.end()) {
    hostDirectory = known->second;
    return true;
  }
  struct stat facts {};
  std::string exact = JoinHostPath(hostParent, name);
  std::string found;
  if (stat(exact.c_str(), &facts) == 0) {
    if (!S_ISDIR(facts.st_mode)) return false;
    hostDirectory = exact;
  } else {
    if (!FindEntry(hostParent, name, found)) return false;
    std::string variant = JoinHostPath(hostParent, found);
    if (stat(variant.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return false;
    hostDirectory = variant;
  }
  knownDirectories[key] = hostDirectory;
  return true;
}
