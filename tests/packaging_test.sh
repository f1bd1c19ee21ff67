#!/usr/bin/env bash
# The manual page renders without warnings; the installed tree and the
# Debian package hold the program, the station tool and the page.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d /tmp/vt-pkg-XXXXXX)
trap 'rm -rf "$work"' EXIT

warnings=$(groff -ww -man -Tutf8 "$source_dir/doc/vask.1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "groff warns about vask.1:"; echo "$warnings"; exit 1
fi
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$source_dir/doc/vask.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man warns about vask.1:"; echo "$warnings"; exit 1; }
fi
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH \"\?$section\"\?\$" "$source_dir/doc/vask.1" || { echo "vask.1 lacks $section"; exit 1; }
done

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for file in bin/vask bin/vask-station share/man/man1/vask.1; do
  [ -e "$work/prefix/$file" ] || { echo "cmake --install did not install $file"; exit 1; }
done

(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vask ./usr/bin/vask-station ./usr/share/man/man1/vask.1; do
  grep -q " $file\$" <<<"$contents" || { echo "$deb lacks $file"; echo "$contents"; exit 1; }
done
echo "manual page, install and package: 1 passed, 0 failed"
