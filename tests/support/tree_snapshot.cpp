/*
 * Describes a folder as a map from each entry's path to one text of its facts, so that two
 * snapshots can be compared as plain values. SnapshotTree walks the folder, takes the metadata
 * from FactsOf and adds the content of regular files through ReadWholeFile.
 */
#include "support/tree_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What the host keeps of an entry besides its content: on POSIX the mode,
// the modification time and every extended attribute; on Windows the
// attribute bits and the last write time.
std::string FactsOf(const fs::path& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.wstring().c_str(), GetFileExInfoStandard, &data)) return "(gone)";
  return "attributes " + std::to_string(data.dwFileAttributes) + " written " +
         std::to_string(data.ftLastWriteTime.dwHighDateTime) + "." + std::to_string(data.ftLastWriteTime.dwLowDateTime);
#else
  std::string name = path.string();
  struct stat facts {};
  // lstat gives the facts of a link itself, not of its target.
  if (lstat(name.c_str(), &facts) != 0) return "(gone)";
  std::string text = "mode " + std::to_string(facts.st_mode) + " mtime " + std::to_string(facts.st_mtim.tv_sec) + "." +
                     std::to_string(facts.st_mtim.tv_nsec);
  std::vector<char> names(65536);
  ssize_t length = llistxattr(name.c_str(), names.data(), names.size());
  if (length < 0) return text + " (no attribute list)";
  std::vector<std::string> sorted;
  // The list holds names one after another, each ended by a zero, so a step is the name's length
  // plus one: after user.a, of six characters, the next starts at 7.
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(sorted.back().size()) + 1)
    sorted.emplace_back(names.data() + at);
  // The system promises no order of names, and a changed order must not look like a changed file.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& attribute : sorted) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(name.c_str(), attribute.c_str(), value.data(), value.size());
    text += " " + attribute + "=" + (size < 0 ? "?" : std::string(value.data(), static_cast<std::size_t>(size)));
  }
  return text;
#endif
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& folder) {
  TreeSnapshot snapshot;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error), end;
  for (; !error && walk != end; walk.increment(error)) {
    const fs::path& path = walk->path();
    // The generic form has forward slashes on both hosts.
    std::string key = fs::relative(path, folder, error).generic_string();
    std::string text = FactsOf(path);
    // is_regular_file follows links, so the second test is what keeps the content of a link's
    // target out.
    if (walk->is_regular_file(error) && !walk->is_symlink(error)) text += " content " + ReadWholeFile(path.string());
    snapshot[key] = text;
  }
  return snapshot;
}
