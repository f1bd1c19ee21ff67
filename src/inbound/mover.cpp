#include "inbound/mover.h"

#include "platform/dos.h"
#include "report/console.h"
#include "report/log.h"
#include "shared/number_text.h"

std::string NextCollisionName(std::string_view name) {
  std::string full(name);
  if (full.find('.') == std::string::npos) full += ".000";
  std::size_t dot = full.find('.');
  std::string base = full.substr(0, dot).substr(0, 8);
  std::string extension = full.substr(dot + 1).substr(0, 3);
  int32_t last = 0;
  if (!extension.empty() && extension.back() >= '0' && extension.back() <= '9')
    last = TextToNumber(extension.substr(extension.size() - 1)).Value;
  std::string number = std::to_string(last + 1);
  std::size_t keep = extension.size() > number.size() ? extension.size() - number.size() : 0;
  return base + "." + extension.substr(0, keep) + number;
}

const SeenEntry* FindSeenEntry(MoverPass& pass, const SearchEntry& entry) {
  std::size_t at = FindNameInOrder(pass.Order, pass.Names, entry.Name);
  return at == NameNotFound ? nullptr : &pass.Entries[at];
}

bool NamesAPlaceToMoveTo(const BoundedString& inboundDir, const BoundedString& targetDir) {
  if (targetDir.Text.empty()) return false;
  DirectoryId inbound, target;
  return IdentifyDirectory(inboundDir.Text, inbound) || IdentifyDirectory(targetDir.Text, target) ||
         !(inbound == target);
}

bool IsNewFile(const SearchEntry& entry) { return entry.Attr == AttrArchive; }

int SearchInboundFirst(const BoundedString& inboundDir, SearchRec& search) {
  return SearchFirst(JoinPath(inboundDir.Text, "*.*"), MaskEveryFile, search);
}

bool RenameToFreeName(const std::string& source, const std::string& name, const BoundedString& targetDir,
                      std::string& movedAs, const RenameTry& tryRename, DosError* last) {
  movedAs.clear();
  DosError error = tryRename(source, JoinPath(targetDir.Text, name));
  if (!error) return true;
  movedAs = name;
  // A file that has gone meanwhile (another run moved it) is not tried
  // under further names.
  for (int tries = 0; tries < MostCollisionCandidates && error.Code != DosFileNotFound; ++tries) {
    movedAs = NextCollisionName(movedAs);
    error = tryRename(source, JoinPath(targetDir.Text, movedAs));
    if (!error) return true;
  }
  if (last) *last = std::move(error);
  return false;
}

Stop MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir, MoverPass& pass) {
  pass = MoverPass{};
  if (inboundDir.Text.empty()) return {};
  bool placeToMoveTo = NamesAPlaceToMoveTo(inboundDir, targetDir);
  SearchRec search;
  RenameTry rename = [](const std::string& source, const std::string& target) { return RenameFile(source, target); };
  SearchInboundFirst(inboundDir, search);
  pass.Names.reserve(MatchCount(search));
  pass.Entries.reserve(MatchCount(search));
  for (; search.SearchStatus == 0; SearchNext(search)) {
    const std::string& name = search.Found.Name;
    pass.Names.push_back(name);
    pass.Entries.push_back(SeenEntry{search.Found.Version, search.Found.Settled});
    if (!IsNewFile(search.Found)) continue;
    if (Stop stop = ConsoleLine("Moving " + name, Location::MoverMoving)) return stop;
    if (Stop stop = LogLine('!', "Moving " + name)) return stop;
    // The source is always the file as found; only the target name changes.
    std::string movedAs;
    if (placeToMoveTo && RenameToFreeName(JoinPath(inboundDir.Text, name), name, targetDir, movedAs, rename)) {
      if (!movedAs.empty())
        if (Stop stop = LogLine('!', "Name problem: " + name + " changed to " + movedAs)) return stop;
      continue;
    }
    // The file stays in the inbound directory, and nothing claims it moved.
    pass.Entries.back().NotMoved = true;
    if (Stop stop = ConsoleLine("Could not move " + name, Location::MoverCouldNotMove)) return stop;
    if (Stop stop = LogLine('!', "Could not move " + name)) return stop;
  }
  return {};
}
