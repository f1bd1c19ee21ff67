// Everything a run could change in a folder: each entry's kind, mode,
// content, modification time and extended attributes, for showing that a
// run changed nothing.
#pragma once

#include <map>
#include <string>

// Path below the folder → the entry's facts, as text; a difference shows
// in a test's output as the entry that changed.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot SnapshotTree(const std::string& folder);
