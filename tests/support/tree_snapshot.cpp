#include "support/tree_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <vector>

#include "support/test_host.h"

namespace {

std::string AttributesOf(const std::string& path) {
  std::vector<char> names(65536);
  ssize_t length = llistxattr(path.c_str(), names.data(), names.size());
  if (length < 0) return "(no attribute list)";
  std::vector<std::string> sorted;
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(sorted.back().size()) + 1)
    sorted.emplace_back(names.data() + at);
  std::sort(sorted.begin(), sorted.end());
  std::string text;
  for (const std::string& name : sorted) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    text += " " + name + "=" + (size < 0 ? "?" : std::string(value.data(), static_cast<std::size_t>(size)));
  }
  return text;
}

void Snapshot(const std::string& folder, const std::string& below, TreeSnapshot& snapshot) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    std::string key = below.empty() ? name : below + "/" + name;
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) continue;
    std::string text = "mode " + std::to_string(facts.st_mode) + " mtime " + std::to_string(facts.st_mtim.tv_sec) +
                       "." + std::to_string(facts.st_mtim.tv_nsec) + AttributesOf(path);
    if (S_ISREG(facts.st_mode)) text += " content " + ReadWholeFile(path);
    snapshot[key] = text;
    if (S_ISDIR(facts.st_mode)) Snapshot(path, key, snapshot);
  }
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& folder) {
  TreeSnapshot snapshot;
  Snapshot(folder, "", snapshot);
  return snapshot;
}
