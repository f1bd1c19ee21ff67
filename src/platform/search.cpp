// DOS directory search (functions 4Eh and 4Fh) over a snapshot of the
// directory taken by SearchFirst: the wildcards, the attribute mask and the
// names a path can carry are the same on every host.
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"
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

// A name that a path of the form could not carry safely is never
// returned. A host path carries a backslash and a colon as they stand; a
// control character no console or log line carries whole.
bool IsCarriableName(const ListedName& listed, bool hostPaths) {
  if (!listed.Representable) return false;
  for (unsigned char c : listed.Name)
    if (c < 0x20 || (!hostPaths && (c == '\\' || c == ':'))) return false;
  return true;
}

}  // namespace

int SearchFirst(std::string_view pattern, uint8_t mask, SearchRec& search, SearchDetail detail) {
  search = SearchRec{};
  search.Mask = mask;
  search.Detail = detail;
  if (DosError refused = AdmitPath(pattern, FilePathLimit)) {
    search.Failure = std::move(refused);
    return search.SearchStatus = DosPathNotFound;
  }
  // A host path has its directory before its last "/", and no drive.
  bool hostPaths = ChosenPathForm() == PathForm::Host;
  std::size_t split = hostPaths ? pattern.rfind('/') : pattern.find_last_of("\\/");
  std::string_view directory, wildcards;
  if (split != std::string_view::npos) {
    directory = pattern.substr(0, split + 1);
    wildcards = pattern.substr(split + 1);
  } else if (!hostPaths && pattern.size() >= 2 && pattern[1] == ':') {
    directory = pattern.substr(0, 2);
    wildcards = pattern.substr(2);
  } else {
    wildcards = pattern;
  }
  search.Directory = directory;
  std::vector<ListedName> names;
  if (DosError error = Host().ListDirectory(directory, search.Listing, names)) {
    search.Failure = std::move(error);
    return search.SearchStatus = DosPathNotFound;
  }
  search.Matches.reserve(names.size());
  search.MatchNames.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!IsCarriableName(names[i], hostPaths)) {
      ++search.PassedOver;
      continue;
    }
    if (MatchesPattern(wildcards, names[i].Name)) {
      search.Matches.push_back(i);
      search.MatchNames.push_back(std::move(names[i].Name));
    }
  }
  return SearchNext(search);
}

std::size_t MatchCount(const SearchRec& search) { return search.Matches.size(); }

int SearchNext(SearchRec& search) {
  const uint8_t onlyWhenAsked = AttrHidden | AttrSystem | AttrDirectory;
  while (search.NextMatch < search.Matches.size()) {
    std::size_t at = search.NextMatch++;
    std::size_t index = search.Matches[at];
    EntryFacts facts;
    // An entry that has gone since the directory was read is passed over.
    if (!Host().ReadEntry(*search.Listing, index, search.Detail, facts)) continue;
    if ((facts.Attr & onlyWhenAsked & ~search.Mask) != 0) continue;
    SearchEntry& found = search.Found;
    found.IsLink = facts.IsLink;
    found.Attr = facts.Attr;
    found.Time = PackDateTime(facts.Modified);
    found.Size = facts.Size;
    found.Name = search.MatchNames[at];
    found.Version = facts.Version;
    found.Settled = facts.Settled;
    found.SettlesIn = facts.SettlesIn;
    found.DatedAhead = facts.DatedAhead;
    search.FoundIndex = index;
    return search.SearchStatus = 0;
  }
  search.Matches.clear();
  search.MatchNames.clear();
  search.Listing.reset();
  return search.SearchStatus = DosNoMoreFiles;
}
