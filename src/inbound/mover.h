// Moving the files of the last session out of the inbound directory. What
// arrived since the previous run is known by its attribute byte alone:
// every run clears all attributes in the inbound directory at its end, and
// a new file has the archive bit only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "report/stop.h"
#include "shared/bounded_string.h"
#include "shared/name_order.h"

// The next name to try when a name is taken: FOO.PKT, FOO.PK1, ...,
// FOO.PK9, FOO.P10, ..., FOO.P19, FOO.P10, and so on. In the host's own
// paths (binkd's session) a name keeps its length: README.TXT.1 gives
// README.TXT.2, my file.txt gives my file.tx1.
std::string NextCollisionName(std::string_view name);

// Candidates tried for one file after its own name was refused: the cycle
// of names repeats after this many.
inline constexpr int MostCollisionCandidates = 19;

// What the mover's pass saw: each file of the directory as it read it
// (hidden and system ones too), and the files it tried to move and could
// not. The clearing pass after it clears only what the pass handled, so
// that a file that arrives or is written while the run works still counts
// as new in the next run.
struct SeenEntry {
  EntryVersion Version;
  bool Settled = false;
  // The pass tried to move it and could not.
  bool NotMoved = false;
  // The pass moved it, or passed over a link to a file it moved: the
  // entry is gone from the inbound directory, or leads nowhere now, and a
  // later pass does not meet it.
  bool Gone = false;
};
struct MoverPass {
  // Each name as the directory gave it, in its order, and what was seen.
  std::vector<std::string> Names;
  std::vector<SeenEntry> Entries;
  // Where the clearing pass, which reads the directory in the same order,
  // looks for its next entry among them.
  NameOrder Order;
};

// What the pass saw of an entry of a later pass by its name, or nullptr
// for one it did not see (one that arrived meanwhile, under any name,
// hidden ones too). The later pass asks for its entries in its own order,
// which is the directory's: each is looked for just past the last one
// found.
const SeenEntry* FindSeenEntry(MoverPass& pass, const SearchEntry& entry);

// Why targetDir names no place to move the files of inboundDir to: an
// empty line names no directory, and the inbound directory itself (under
// any spelling, or through a link) is no place to move files out to. No
// failure when it names one.
DosError FindNoPlaceToMoveTo(const BoundedString& inboundDir, const BoundedString& targetDir);

// Whether the mover takes an entry its search returned: a file whose
// attribute byte is exactly the archive bit, one that arrived since the
// last run.
bool IsNewFile(const SearchEntry& entry);
// The mover's search of the inbound directory: every file, no directory.
// Only a new file is moved, and a new file is no hidden or system one; the
// others are read so that the clearing pass knows what was there.
int SearchInboundFirst(const BoundedString& inboundDir, SearchRec& search);

// One try to rename source to target: the failure, if any.
using RenameTry = std::function<DosError(const std::string& source, const std::string& target)>;
// Tries the file's own name in targetDir, then the collision names in
// turn, through tryRename: true when one was taken, with movedAs empty for
// the own name and the name taken otherwise; false with why the file could
// not move in last, when given: the last try's refusal, or, when every
// name was taken, that no free name is left. A try tells a name taken by
// the code DosFileExists, or the name is found there after its refusal.
bool RenameToFreeName(const std::string& source, const std::string& name, const BoundedString& targetDir,
                      std::string& movedAs, const RenameTry& tryRename, DosError* last = nullptr);

// What the mover's pass tells of the files it takes, one by one: that it
// moves one (before the rename), that it moved it (under another name
// when its own was taken), that it could not (and why), or that it passed
// over a link to a file it moved before.
// Of a session's own files (binkd's), one that is no longer there is gone.
enum class MoveStep : uint8_t { Moving, Moved, CouldNotMove, PassedOver, Gone };
struct MoveNews {
  MoveStep Step = MoveStep::Moving;
  std::string Name;
  // Moved: the name taken in the target, empty for the file's own.
  std::string MovedAs;
  // CouldNotMove: why.
  DosError Why;
  // A file the run itself writes into the inbound directory before the
  // pass (its notice), which the way foresaw.
  bool Foreseen = false;
};
// How a pass moves: the run renames and tells the console and the log;
// vask-station check foresees each rename and prints what it tells.
struct MoverWay {
  RenameTry Rename;
  // A stop from it ends the pass (a console or log line that cannot be
  // written).
  std::function<Stop(const MoveNews& news)> Tell;
  // New files the run writes into the inbound directory just before the
  // pass, which a pass that changes nothing does not find there: taken
  // after the others, as the run finds a file made last.
  std::vector<std::string> Foreseen;
};

// Moves every file of inboundDir whose attribute byte is exactly the
// archive bit into targetDir, the way says how, telling each step: the
// first stop from way.Tell ends the pass. An empty inboundDir names no
// directory and moves nothing.
Stop MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir, const MoverWay& way,
                  MoverPass& pass);

// Moves the files of one binkd session, each by the path binkd gave it and
// no other file, into targetDir, the way says how, telling each step;
// none of inboundDirs, where binkd files what it receives, is a place to
// move to. A file that is no longer there is told gone, and not tried.
Stop MoveSessionFiles(const std::vector<std::string>& files, const std::vector<std::string>& inboundDirs,
                      const BoundedString& targetDir, const MoverWay& way);
