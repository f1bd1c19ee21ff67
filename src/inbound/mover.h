// Moving the files of the last session out of the inbound directory. What
// arrived since the previous run is known by its attribute byte alone:
// every run clears all attributes in the inbound directory at its end, and
// a new file has the archive bit only.
#pragma once

#include <string>
#include <string_view>

#include "shared/bounded_string.h"

// The next name to try when a name is taken: FOO.PKT, FOO.PK1, ...,
// FOO.PK9, FOO.P10, ..., FOO.P19, FOO.P10, and so on.
std::string NextCollisionName(std::string_view name);

// Candidates tried for one file after its own name was refused: the cycle
// of names repeats after this many.
inline constexpr int MostCollisionCandidates = 19;

// Moves every file of inboundDir whose attribute byte is exactly the
// archive bit into targetDir, with console and log lines. An empty
// inboundDir names no directory and moves nothing.
void MoveNewFiles(const BoundedString& inboundDir, const BoundedString& targetDir);
