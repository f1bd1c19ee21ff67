// DOS directory search (functions 4Eh and 4Fh) over a snapshot of the
// directory taken by SearchFirst.
#include <time.h>

#include <string>

#include "platform/dos.h"
#include "platform/fault.h"
#include "platform/host.h"

namespace {

bool MatchWildcards(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "*.*" matches every name, also one without a dot, as in DOS.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (MatchWildcards(pattern, name)) return true;
  bool endsInAnyExtension = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInAnyExtension && name.find('.') == std::string_view::npos &&
         MatchWildcards(pattern.substr(0, pattern.size() - 2), name);
}

// A name that a DOS path could not carry safely is never returned.
bool IsCarriableName(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '\\' || c == ':' || c < 0x20) return false;
  return true;
}

PackedTime PackHostTime(int64_t seconds) {
  time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&when, &local);
  DateTimeRec time{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                   static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
                   static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
  return PackDateTime(time);
}

}  // namespace

int SearchFirst(std::string_view pattern, uint8_t mask, SearchRec& search) {
  search = SearchRec{};
  search.Mask = mask;
  if (int fault = InjectedFault(FaultOperation::Search, pattern)) return search.SearchStatus = fault;
  if (pattern.size() > FilePathLimit) return search.SearchStatus = DosPathNotFound;
  std::size_t split = pattern.find_last_of("\\/");
  std::string_view directoryPart, wildcards;
  if (split != std::string_view::npos) {
    directoryPart = pattern.substr(0, split + 1);
    wildcards = pattern.substr(split + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    directoryPart = pattern.substr(0, 2);
    wildcards = pattern.substr(2);
  } else {
    wildcards = pattern;
  }
  HostPath directory;
  if (ResolveDosDirectory(directoryPart, FilePathLimit, directory) != 0) return search.SearchStatus = DosPathNotFound;
  std::vector<std::string> names;
  std::vector<EntryKind> kinds;
  if (!ReadDirectoryNames(directory.Path, names, &kinds)) return search.SearchStatus = DosPathNotFound;
  // The one reading of the directory serves the case-blind lookups of the
  // names the pass goes on to create or rename there.
  LearnDirectory(directory.Path, names);
  search.HostDirectory = directory.Path;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (IsCarriableName(names[i]) && MatchesPattern(wildcards, names[i])) {
      search.Names.push_back(std::move(names[i]));
      search.Kinds.push_back(static_cast<uint8_t>(kinds[i]));
    }
  return SearchNext(search);
}

int SearchNext(SearchRec& search) {
  const uint8_t onlyWhenAsked = AttrHidden | AttrSystem | AttrDirectory;
  while (search.NextName < search.Names.size()) {
    EntryKind kind = static_cast<EntryKind>(search.Kinds[search.NextName]);
    const std::string& name = search.Names[search.NextName++];
    EntryFacts facts;
    std::string hostPath = JoinHostPath(search.HostDirectory, name);
    // An entry that has gone since the directory was read is passed over.
    if (!ReadEntryFacts(hostPath, name, facts)) continue;
    if ((facts.Attr & onlyWhenAsked & ~search.Mask) != 0) continue;
    facts.Kind = kind;
    RememberSearchedEntry(hostPath, facts);
    search.Found = SearchEntry{facts.Attr, PackHostTime(facts.ModifiedSeconds), facts.Size, name};
    return search.SearchStatus = 0;
  }
  search.Names.clear();
  search.Kinds.clear();
  return search.SearchStatus = DosNoMoreFiles;
}
