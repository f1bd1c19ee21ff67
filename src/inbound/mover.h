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
// FOO.PK9, FOO.P10, ..., FOO.P19, FOO.P10, and so on.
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

// Whether targetDir names a place to move the files of inboundDir to: an
// empty line names no directory, and the inbound directory itself (under
// any spelling, or through a link) is no place to move files out to.
bool NamesAPlaceToMoveTo(const BoundedString& inboundDir, const BoundedString& targetDir);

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
// the own name and the name taken otherwise; false with the last try's
// failure in last, when given.
bool RenameToFreeName(const std::string& source, const std::string& name, const BoundedString& targetDir,
                      std::string& movedAs, const RenameTry& tryRename, DosError* last = nullptr);

// Moves every file of inboundDir whose attribute byte is exactly the
// archive bit into targetDir, with console and log lines: a line that
// cannot be written is the run's stop. An empty inboundDir names no
// directory and moves nothing.
Stop MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir, MoverPass& pass);
