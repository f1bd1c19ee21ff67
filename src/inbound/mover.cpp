#include "inbound/mover.h"

#include <algorithm>

#include "platform/dos.h"
#include "shared/number_text.h"

std::string NextCollisionName(std::string_view name) {
  std::string full(name);
  if (full.find('.') == std::string::npos) full += ".000";
  std::size_t dot = full.find('.');
  // A DOS name is cut to 8.3 first; a host's own name (binkd's) keeps
  // its length, and only the end of what follows its first dot changes.
  bool dos = ChosenPathForm() == PathForm::Dos;
  std::string base = full.substr(0, dot).substr(0, dos ? 8 : std::string::npos);
  std::string extension = full.substr(dot + 1).substr(0, dos ? 3 : std::string::npos);
  int32_t last = 0;
  if (!extension.empty() && extension.back() >= '0' && extension.back() <= '9')
    last = TextToNumber(extension.substr(extension.size() - 1)).Value;
  std::string number = std::to_string(last + 1);
  std::size_t keep = extension.size() > number.size() ? extension.size() - number.size() : 0;
  return base + "." + extension.substr(0, keep) + number;
}

const SeenEntry* FindSeenEntry(MoverPass& pass, const SearchEntry& entry) {
  // The position found in Names is used as an index into Entries, so both must stay the same
  // length and in the same order.
  std::size_t at = FindNameInOrder(pass.Order, pass.Names, entry.Name);
  return at == NameNotFound ? nullptr : &pass.Entries[at];
}

DosError FindNoPlaceToMoveTo(const BoundedString& inboundDir, const BoundedString& targetDir) {
  if (targetDir.Text.empty()) return DosError{DosPathNotFound, "no place to move to: an empty line names no directory"};
  DirectoryId inbound, target;
  if (IdentifyDirectory(inboundDir.Text, inbound) || IdentifyDirectory(targetDir.Text, target) || !(inbound == target))
    return {};
  return DosError{DosAccessDenied, "no place to move to: this is the inbound directory"};
}

bool IsNewFile(const SearchEntry& entry) { return entry.Attr == AttrArchive; }

int SearchInboundFirst(const BoundedString& inboundDir, SearchRec& search) {
  return SearchFirst(JoinPath(inboundDir.Text, "*.*"), MaskEveryFile, search);
}

bool RenameToFreeName(const std::string& source, const std::string& name, const BoundedString& targetDir,
                      std::string& movedAs, const RenameTry& tryRename, DosError* last) {
  movedAs.clear();
  DosError error;
  // Whether every name tried was refused for being taken: a refusal with
  // the code of a name that exists, or one whose name is found there.
  bool everyNameTaken = true;
  auto tryName = [&](const std::string& candidate) {
    std::string target = JoinPath(targetDir.Text, candidate);
    error = tryRename(source, target);
    if (!error) return true;
    everyNameTaken = everyNameTaken && (error.Code == DosFileExists || EntryExists(target));
    return false;
  };
  if (tryName(name)) return true;
  movedAs = name;
  // A file that has gone meanwhile (another run moved it) is not tried
  // under further names.
  for (int tries = 0; tries < MostCollisionCandidates && error.Code != DosFileNotFound; ++tries) {
    movedAs = NextCollisionName(movedAs);
    if (tryName(movedAs)) return true;
  }
  if (!last) return false;
  if (everyNameTaken && error.Code != DosFileNotFound)
    error.Words =
        "no free name: " + name + " and its " + std::to_string(MostCollisionCandidates) + " numbered names are taken";
  *last = std::move(error);
  return false;
}

namespace {

// Moves one file, source, named name, telling each step; moved says
// whether it moved.
Stop MoveOne(const std::string& source, const std::string& name, const BoundedString& targetDir,
             const DosError& noPlace, const MoverWay& way, bool foreseen, bool& moved) {
  moved = false;
  if (Stop stop = way.Tell(MoveNews{MoveStep::Moving, name, {}, {}, foreseen})) return stop;
  // The source is always the file as found; only the target name changes.
  std::string movedAs;
  DosError why = noPlace;
  if (!why && RenameToFreeName(source, name, targetDir, movedAs, way.Rename, &why)) {
    moved = true;
    return way.Tell(MoveNews{MoveStep::Moved, name, movedAs, {}, foreseen});
  }
  // The file stays in the inbound directory, and nothing claims it moved.
  return way.Tell(MoveNews{MoveStep::CouldNotMove, name, {}, std::move(why), foreseen});
}

}  // namespace

Stop MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir, const MoverWay& way,
                  MoverPass& pass) {
  pass = MoverPass{};
  if (inboundDir.Text.empty()) return {};
  DosError noPlace = FindNoPlaceToMoveTo(inboundDir, targetDir);
  // The files moved so far: a link to one of them leads nowhere when the
  // pass comes to it (the run's search passes it over by itself, since it
  // names no file then; a pass that moves nothing meets it still).
  std::vector<EntryVersion> movedFiles;
  SearchRec search;
  SearchInboundFirst(inboundDir, search);
  pass.Names.reserve(MatchCount(search));
  pass.Entries.reserve(MatchCount(search));
  for (; search.SearchStatus == 0; SearchNext(search)) {
    const SearchEntry& entry = search.Found;
    pass.Names.push_back(entry.Name);
    pass.Entries.push_back(SeenEntry{entry.Version, entry.Settled});
    if (!IsNewFile(entry)) continue;
    if (entry.IsLink && std::find(movedFiles.begin(), movedFiles.end(), entry.Version) != movedFiles.end()) {
      pass.Entries.back().Gone = true;
      if (Stop stop = way.Tell(MoveNews{MoveStep::PassedOver, entry.Name, {}, {}, false})) return stop;
      continue;
    }
    bool moved = false;
    if (Stop stop = MoveOne(JoinPath(inboundDir.Text, entry.Name), entry.Name, targetDir, noPlace, way, false, moved))
      return stop;
    if (moved) movedFiles.push_back(entry.Version);
    pass.Entries.back().NotMoved = !moved;
    pass.Entries.back().Gone = moved;
  }
  for (const std::string& name : way.Foreseen) {
    bool moved = false;
    if (Stop stop = MoveOne(JoinPath(inboundDir.Text, name), name, targetDir, noPlace, way, true, moved)) return stop;
  }
  return {};
}

Stop MoveSessionFiles(const std::vector<std::string>& files, const std::vector<std::string>& inboundDirs,
                      const BoundedString& targetDir, const MoverWay& way) {
  DosError noPlace;
  for (const std::string& inbound : inboundDirs)
    if (!noPlace) noPlace = FindNoPlaceToMoveTo(MakeBounded(inbound), targetDir);
  for (const std::string& path : files) {
    std::string name(LastNameOf(path));
    // binkd itself takes a file request it answers, after the session.
    if (!EntryExists(path)) {
      if (Stop stop = way.Tell(MoveNews{MoveStep::Gone, name, {}, {}, false})) return stop;
      continue;
    }
    bool moved = false;
    if (Stop stop = MoveOne(path, name, targetDir, noPlace, way, false, moved)) return stop;
  }
  return {};
}
