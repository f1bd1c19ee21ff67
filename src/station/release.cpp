// vask-station release: a file the mover held back is the operator's to
// judge; this lets one through. It reads the station with VASK's own
// readers, moves the file into the inbound directory with the mover's own
// collision rule, and stores it as old (attribute byte 0 with a current
// write stamp) through VASK's DOS layer, so that the next twit or
// unprotected session leaves it for the tosser. Every file is checked
// before any is moved; a file that then cannot be moved, or whose
// attributes cannot be stored, stays in the folder it was held in. It
// writes no log line: the log is the run's.
#include "station/release.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <tuple>

#include "inbound/mover.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "run/reading.h"
#include "station/writer.h"

namespace {

constexpr const char* ReleaseUsageText =
    "usage: vask-station release FILE...\n"
    "\n"
    "Lets held files through: moves each FILE out of the unprotected or twit\n"
    "directory (line 1 or 2 of VASK.CFG) of the station that FD (and any\n"
    "VASK_DRIVE_X) names into the inbound directory that its SETUP.FD names,\n"
    "under its own name or, where that is taken, the name the mover would\n"
    "give it, and stores it as old: no later run moves it out again. Prints\n"
    "\"Released NAME\" or \"Released NAME as NEWNAME\" for each. FILE is a host\n"
    "path, or a DOS path as VASK reads one when it begins with a drive letter\n"
    "or holds a backslash; its name is found in any letter case.\n"
    "\n"
    "Every FILE is checked first: one that is missing, not a plain file, or\n"
    "not in the unprotected or twit directory is refused, and then none is\n"
    "moved. A file that cannot be moved stays where it was. VASK.LOG is not\n"
    "written.\n"
    "\n"
    "Exit status: 0 every file released; 1 the station could not be read, or\n"
    "a file is left in the inbound directory as new (standard error says\n"
    "which); 2 bad usage, or a file refused or not moved.\n";

void Complain(const std::string& text) { std::fprintf(stderr, "vask-station: release: %s\n", text.c_str()); }

// A DOS path with the host folder it stands for, as an operator reads it.
std::string Shown(const std::string& path) {
  std::string host = HostPathOf(path);
  return host.empty() || host == path ? path : path + " (" + host + ")";
}

// A folder files are held in: line 1 or 2 of VASK.CFG, the mover's target.
struct HeldPlace {
  int Line = 0;
  std::string Dir;
  DirectoryId Id;
  // What a search of it found, read once for all the files named in it:
  // each name with the attribute bits that tell a plain file.
  bool Searched = false;
  DosError Failure;
  std::vector<SearchEntry> Entries;
};

// The station as the release reads it.
struct ReleaseState {
  StationReading Reading;
  DirectoryId InboundId;
  std::vector<HeldPlace> Places;
};

// One file to let through, as checked.
struct HeldFile {
  std::string Given;
  HeldPlace* Place = nullptr;
  std::string Name;  // as the search found it
  // The file checked: only this very file is moved on and stored as old.
  FileId Id;
};

void SayWaiting(StationLock lock, const std::string& path) {
  Complain(lock == StationLock::Station ? "a run of VASK on this station is under way; waiting for it to end"
                                        : "a run of VASK on another station that shares the inbound directory " +
                                              Shown(path) + " is under way; waiting for it to end");
}

// A release works on the station as a run does, and so never beside one:
// it reads FD, SETUP.FD and VASK.CFG with the run's own reading, under the
// station's locks, waiting for a run that holds them.
const ReadingWay ReleaseReading{ReadAccess::ReadOnly, true, ReadingStep::Config, SayWaiting};

// Reads the station, and the inbound directory as the mover sees it: 0,
// or the exit status.
int ReadStation(ReleaseState& state) {
  Stop stop = ReadStation(EnvValue("FD"), ReleaseReading, state.Reading);
  if (stop.Kind == StopKind::NoMailerDir) {
    Complain("FD is not set: set it to the station's mailer directory, as for a run of VASK");
    return 2;
  }
  // A lock held throughout the wait says so in the reading's own words.
  if (stop) {
    bool lock = stop.Where == Location::RunLock || stop.Where == Location::InboundLock;
    Complain((lock ? "cannot lock " : "cannot read ") + Shown(stop.Path) + ": " + ReasonOf(stop) +
             "; nothing was released");
    return 1;
  }
  const MailerSetup& setup = state.Reading.Setup;
  const VaskConfig& config = state.Reading.Config;

  const BoundedString& inbound = setup.InboundDir;
  if (inbound.Text.empty()) {
    Complain("SETUP.FD names no inbound directory: there is nowhere to release files to");
    return 2;
  }
  if (DosError failed = IdentifyDirectory(inbound.Text, state.InboundId)) {
    Complain("the inbound directory " + Shown(inbound.Text) + " cannot be found: " + ReasonOf(failed));
    return 2;
  }
  // A released file must stay old: where attributes are not kept, every
  // file counts as new in every run, and the next session moves it again.
  bool keeps = false;
  if (DosError failed = KeepsAttributes(inbound.Text, keeps); failed || !keeps) {
    std::string layer = CompatibilityLayer();
    Complain(layer.empty() ? "the file system of the inbound directory " + Shown(inbound.Text) +
                                 " keeps no attributes: a released file would count as new and be moved out again"
                           : "vask-station runs under " + layer +
                                 ", which keeps no cleared archive bit: a released file would count as new and be "
                                 "moved out again; release it with the Linux build of vask-station");
    return 2;
  }
  // An empty line names no directory, and a line that names the inbound
  // directory itself holds nothing back.
  const BoundedString* lines[] = {&config.UnprotectedDir, &config.TwitDir};
  for (int line = 1; line <= 2; ++line) {
    const BoundedString& dir = *lines[line - 1];
    HeldPlace place;
    place.Line = line;
    place.Dir = dir.Text;
    if (!FindNoPlaceToMoveTo(inbound, dir) && !IdentifyDirectory(dir.Text, place.Id)) state.Places.push_back(place);
  }
  return 0;
}

std::string PlacesText(const ReleaseState& state) {
  const BoundedString& unprotected = state.Reading.Config.UnprotectedDir;
  const BoundedString& twit = state.Reading.Config.TwitDir;
  return "the unprotected directory (VASK.CFG line 1: " +
         (unprotected.Text.empty() ? std::string("empty") : Shown(unprotected.Text)) +
         ") nor the twit directory (line 2: " + (twit.Text.empty() ? std::string("empty") : Shown(twit.Text)) + ")";
}

// The search of a held place, once: every entry but volume labels, so that
// a folder or a hidden file can be told from a file that is not there.
void SearchPlace(HeldPlace& place) {
  if (place.Searched) return;
  place.Searched = true;
  SearchRec search;
  for (SearchFirst(JoinPath(place.Dir, "*.*"), AttrHidden | AttrSystem | AttrDirectory | AttrArchive, search,
                   SearchDetail::Names);
       search.SearchStatus == 0; SearchNext(search))
    place.Entries.push_back(search.Found);
  if (search.SearchStatus != DosNoMoreFiles && search.SearchStatus != DosFileNotFound) place.Failure = search.Failure;
}

// The entry a DOS path names, as the host's lookup finds it: the exact
// name, or else the first in byte order that equals it in the host's
// folding of letter case.
const SearchEntry* FindEntry(const HeldPlace& place, const std::string& name) {
  const SearchEntry* found = nullptr;
  std::string folded = FoldName(name);
  for (const SearchEntry& entry : place.Entries) {
    if (entry.Name == name) return &entry;
    if (FoldName(entry.Name) == folded && (!found || entry.Name < found->Name)) found = &entry;
  }
  return found;
}

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A DOS path begins with a drive letter or holds a backslash, and is read
// as VASK reads it; any other path is the host's.
bool IsDosPath(const std::string& path) { return HasDriveLetter(path) || path.find('\\') != std::string::npos; }

// Splits a FILE argument into its folder, with the separator that ends it,
// and its name.
void SplitFile(const std::string& path, std::string& folder, std::string& name) {
  std::size_t split = path.find_last_of("\\/");
  if (split != std::string::npos) {
    folder = path.substr(0, split + 1);
    name = path.substr(split + 1);
  } else if (HasDriveLetter(path)) {
    folder = path.substr(0, 2);
    name = path.substr(2);
  } else {
    folder = '.';  // a char, not ".": g++ 12 warns of an overlap (-Wrestrict) that cannot happen
    name = path;
  }
}

// Checks one FILE argument, given as the operator wrote it and found at
// path (a host path made absolute from where the tool started): true with
// file filled, or false after saying why it is refused.
bool CheckFile(ReleaseState& state, const std::string& given, const std::string& path, HeldFile& file) {
  auto refuse = [&given](const std::string& why) {
    Complain(given + ": " + why);
    return false;
  };
  bool dos = IsDosPath(given);
  std::string shownFolder, folder, name;
  SplitFile(given, shownFolder, name);
  SplitFile(path, folder, name);
  if (name.empty() || name == "." || name == "..") return refuse("names a folder, not a file");
  if (name.find_first_of("*?") != std::string::npos)
    return refuse("holds a wildcard: name each file (a shell expands unprot/*)");
  for (unsigned char c : name)
    if (c == ':' || c < 0x20) return refuse("is a name a DOS path cannot carry: VASK never touches such a file");

  DirectoryId id;
  DosError failed = dos ? IdentifyDirectory(folder, id) : DosFailure(IdentifyHostFolder(folder, id));
  if (failed)
    return refuse(dos ? "no such folder " + shownFolder + " (" + ReasonOf(failed) + ")"
                      : (failed.Code == DosAccessDenied ? "cannot reach the folder " : "no such folder ") +
                            shownFolder);
  if (id == state.InboundId) return refuse("is in the inbound directory already: nothing holds it back");
  for (HeldPlace& candidate : state.Places)
    if (candidate.Id == id) {
      file.Place = &candidate;
      break;
    }
  if (!file.Place) return refuse("is in neither " + PlacesText(state));
  HeldPlace& place = *file.Place;
  if (place.Id.Volume != state.InboundId.Volume)
    return refuse("the " + std::string(place.Line == 1 ? "unprotected" : "twit") +
                  " directory lies on another file system than the inbound directory: no rename can move it there");
  SearchPlace(place);
  if (place.Failure) return refuse(Shown(place.Dir) + " cannot be searched: " + ReasonOf(place.Failure));
  const SearchEntry* entry = FindEntry(place, name);
  if (!entry) return refuse("no such file in " + Shown(place.Dir));
  if (entry->Attr & AttrDirectory) return refuse("is a folder, not a file");
  if (entry->Attr & (AttrHidden | AttrSystem))
    return refuse("is a hidden or system file: the mover never takes one, so none is held");
  // Attributes are stored on the file itself: one that another name
  // leads to (a hard link) would be changed outside the station too.
  std::string found = JoinPath(place.Dir, entry->Name);
  if (DosError unread = IdentifyFile(found, file.Id)) return refuse("cannot be read: " + ReasonOf(unread));
  if (file.Id.Links != 1)
    return refuse(
        "another name leads to the same file (a hard link): its attributes would change there too; "
        "copy it into the inbound directory instead");
  file.Given = given;
  file.Name = entry->Name;
  return true;
}

// Moves one checked file into the inbound directory and stores it as old:
// 0, or the exit status after saying what became of it.
int ReleaseFile(const ReleaseState& state, const HeldFile& file) {
  const BoundedString& inboundDir = state.Reading.Setup.InboundDir;
  const std::string& inbound = inboundDir.Text;
  const std::string source = JoinPath(file.Place->Dir, file.Name);
  RenameTry rename = [](const std::string& from, const std::string& to) { return RenameFile(from, to); };
  FileId now;
  if (IdentifyFile(source, now) || !now.IsSameFile(file.Id)) {
    Complain(file.Given +
             ": is no longer the file that was checked (another program moved or replaced it); "
             "nothing was done with it");
    return 2;
  }
  std::string movedAs;
  DosError last;
  if (!RenameToFreeName(source, file.Name, inboundDir, movedAs, rename, &last)) {
    Complain(file.Given + ": cannot be moved into the inbound directory " + Shown(inbound) + ": " +
             (last.Code == DosFileNotFound ? "it has gone meanwhile" : ReasonOf(last)) + "; it stays where it was");
    return 2;
  }
  const std::string released = movedAs.empty() ? file.Name : movedAs;
  const std::string target = JoinPath(inbound, released);
  // The rename moves what the name leads to then: another file put under
  // it meanwhile, or one of another folder where the held directory is a
  // link turned elsewhere. Such a file goes back where it came from.
  if (IdentifyFile(target, now) || !now.IsSameFile(file.Id)) {
    const std::string changed = file.Given +
                                ": is no longer the file that was checked (another program moved or "
                                "replaced it while it was released)";
    if (!RenameFile(target, source)) {
      Complain(changed + "; what was moved in its stead is back where it came from, and nothing was released");
      return 2;
    }
    Complain(changed + ", and what was moved in its stead cannot be put back: it is in the inbound directory as " +
             Shown(target) + ", as it came; look for the file checked in " + Shown(file.Place->Dir));
    return 1;
  }
  DosError stored = SetAttributesOfFile(target, file.Id, 0);
  // A file written within a step of the clock is stored as old once its
  // time vouches for it, at most the coarsest step later.
  if (stored.Code == DosFileInUse) {
    Delay(static_cast<unsigned>(CoarsestTimeStepMilliseconds));
    stored = SetAttributesOfFile(target, file.Id, 0);
  }
  if (stored) {
    std::string why = ReasonOf(stored);
    // Left in the inbound directory without its stored attributes the file
    // would count as new, and the next session would move it out again.
    // It is put back only while it is still the file released, and said
    // to be where it is found.
    bool stillThere = !IdentifyFile(target, now) && now.IsSameFile(file.Id);
    if (stillThere && !RenameFile(target, source)) {
      Complain(file.Given + ": its attributes cannot be stored in the inbound directory (" + why +
               "); it is back where it was");
      return 2;
    }
    if (stillThere) {
      Complain(file.Given + ": NOW IN THE INBOUND DIRECTORY AS " + Shown(target) +
               ", BUT AS NEW: its attributes cannot be stored (" + why +
               ") and it cannot be put back; the next twit or unprotected session moves it out again");
      return 1;
    }
    Complain(file.Given + ": its attributes cannot be stored (" + why + "), and " + Shown(target) +
             " is no longer the file released: another program moved or replaced it meanwhile; look for it in " +
             Shown(inbound) + " and " + Shown(file.Place->Dir));
    return 1;
  }
  // A name made for the file while it was stored (a hard link, maybe in
  // another inbound directory) got the attributes too: they are undone,
  // the file stored as new again, as it was held, and put back.
  if (!IdentifyFile(target, now) && now.IsSameFile(file.Id) && now.Links != 1) {
    const std::string linked = file.Given +
                               ": another name came to lead to the file while it was stored as old (a "
                               "hard link made meanwhile)";
    if (DosError undone = SetAttributes(target, AttrArchive)) {
      Complain(linked + ", and it cannot be stored as new again (" + ReasonOf(undone) +
               "): it is in the "
               "inbound directory as " +
               Shown(target) + ", stored as old under every name that leads to it");
      return 1;
    }
    if (!RenameFile(target, source)) {
      Complain(linked + "; it is stored as new again and back where it was, and nothing was released");
      return 2;
    }
    Complain(linked + "; it is stored as new again, but cannot be put back: NOW IN THE INBOUND DIRECTORY AS " +
             Shown(target) + ", AS NEW; the next twit or unprotected session moves it out again");
    return 1;
  }
  if (movedAs.empty())
    std::printf("Released %s\n", file.Name.c_str());
  else
    std::printf("Released %s as %s\n", file.Name.c_str(), movedAs.c_str());
  return 0;
}

}  // namespace

int ReleaseFiles(const std::vector<std::string>& args) {
  std::vector<std::string> given;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(ReleaseUsageText, stdout);
      return 0;
    }
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "vask-station: release: unknown option %s\n(vask-station release --help shows the usage)\n",
                   arg.c_str());
      return 2;
    }
    given.push_back(arg);
  }
  if (given.empty()) {
    std::fprintf(stderr,
                 "vask-station: release: name the files to release\n"
                 "(vask-station release --help shows the usage)\n");
    return 2;
  }

  // A relative host path is the operator's, taken from where the tool was
  // started, before the reading: as a DOS path it would be taken from the
  // current directory of the current drive, which a VASK_DRIVE_X may map
  // elsewhere.
  std::vector<std::string> paths;
  for (const std::string& file : given) paths.push_back(IsDosPath(file) ? file : HostPathFromHere(file));
  ReleaseState state;
  if (int status = ReadStation(state)) return status;

  std::vector<HeldFile> files;
  std::set<std::tuple<uint64_t, uint64_t, std::string>> named;
  bool refused = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string& path = given[i];
    HeldFile file;
    if (!CheckFile(state, path, paths[i], file)) {
      refused = true;
      continue;
    }
    if (!named.insert({file.Place->Id.Volume, file.Place->Id.Object, file.Name}).second) {
      Complain(path + ": names a file already named: each file is released once");
      refused = true;
      continue;
    }
    files.push_back(file);
  }
  if (refused) {
    Complain("nothing was released");
    return 2;
  }

  int status = 0;
  for (const HeldFile& file : files) {
    int done = ReleaseFile(state, file);
    if (done == 1 || (done == 2 && status == 0)) status = done;
  }
  std::fflush(stdout);
  return status;
}
