#!/usr/bin/env bash
# The tree is in its own format: every C++ file of src, bench and tests as
# clang-format lays it out under the tree's .clang-format (written for
# clang-format 14, Debian 12's). A file out of step is named, with the
# first lines clang-format would change.
#
#   bash tests/format_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
command -v clang-format >/dev/null || { echo "clang-format is missing"; exit 1; }
cd "$source_dir"
failures=0
while IFS= read -r file; do
  if ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
    echo "$file is not in the tree's format; clang-format -i $file lays it out:"
    clang-format "$file" | diff "$file" - | head -8 | sed 's/^/  /'
    failures=$((failures + 1))
  fi
done < <(find src bench tests -name '*.cpp' -o -name '*.h' | sort)
echo "the tree's format: $failures file(s) out of step"
[ "$failures" -eq 0 ]
