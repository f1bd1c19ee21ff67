#!/usr/bin/env bash
# Builds VASK and runs every test: the plain build (with the packaging
# test, which builds the release preset, packs it and runs lintian), the
# build under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# build (cross-compiled with mingw-w64, its tests run under wine), and a
# short run of each libFuzzer target. The session loop's test runs a
# stand-in mailer in a real DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages groff man dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian readelf strace \
  mingw-w64 googletest-sources wine dosbox

for preset in default sanitize windows; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset"
done
echo "== fuzzing"
bash tools/fuzz.sh
