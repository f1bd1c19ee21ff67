#!/usr/bin/env bash
# Builds VASK and runs every test: the plain build (with the packaging
# test, which builds the release preset, packs it and runs lintian), the
# build under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# build (cross-compiled with mingw-w64, its tests run under wine), and a
# short run of each libFuzzer target. The session loop's test runs a
# stand-in mailer in a real DOSBox.
#
# A build that does not compile ends the run at once; otherwise every
# build's tests run, and the run ends with one line per build (N passed,
# N failed, N skipped), each skipped test with its reason, and fails when
# any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages groff man dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian readelf strace \
  mingw-w64 googletest-sources wine dosbox logrotate faketime

# The counts of one build's tests and each skipped test with its reason,
# from CTest's JUnit report: the reason is GoogleTest's skip message (the
# lines after "FILE:LINE: Skipped"), a test script's "SKIPPED: ..." line,
# or else the last line the test wrote. Fails when any test failed.
summarise() {  # build, report
  awk -v build="$1" '
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&#10;/, " ", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function attribute(line, name) {
      if (!match(line, name "=\"[^\"]*\"")) return ""
      return text(substr(line, RSTART + length(name) + 2, RLENGTH - length(name) - 3))
    }
    /<testcase / {
      name = attribute($0, "name"); status = attribute($0, "status")
      reason = ""; script = ""; last = ""; message = ""; inSkip = 0; skipMarked = 0; inOutput = 0
    }
    /<skipped / { message = attribute($0, "message") }
    /<system-out>/ { inOutput = 1; sub(/.*<system-out>/, "") }
    inOutput {
      line = $0
      if (line ~ /<\/system-out>/) { sub(/<\/system-out>.*/, "", line); inOutput = 0 }
      line = text(line)
      if (line ~ /^\[/) inSkip = 0
      else if (inSkip && line != "") reason = reason (reason == "" ? "" : " ") line
      if (line ~ /: Skipped$/) inSkip = skipMarked = 1
      if (line ~ /^SKIPPED: /) script = substr(line, 10)
      if (line != "") last = line
    }
    /<\/testcase>/ {
      if (status == "run") passed++
      else if (status == "fail") failed++
      else {
        skipped++
        why = reason != "" ? reason : skipMarked ? "(no reason given)" : script != "" ? script : last != "" ? last : message
        list = list "  skipped: " name ": " why "\n"
      }
    }
    END {
      printf "%s: %d passed, %d failed, %d skipped\n%s", build, passed, failed, skipped, list
      exit (failed > 0)
    }' "$2"
}

summary=""
failed=no
for preset in default sanitize windows; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  report=$PWD/build/$preset/ctest-report.xml
  rm -f "$report"
  ctest --preset "$preset" --output-junit "$report" || failed=yes
  if [ -f "$report" ]; then
    counts=$(summarise "$preset" "$report") || failed=yes
    summary+=$counts$'\n'
  else
    summary+="$preset: no test report (ctest could not run the tests)"$'\n'
    failed=yes
  fi
done
echo "== fuzzing"
fuzz_log=$(mktemp /tmp/vask-fuzz-summary-XXXXXX)
trap 'rm -f "$fuzz_log"' EXIT
bash tools/fuzz.sh | tee "$fuzz_log" || failed=yes
fuzz_counts=$(sed -n 's/^fuzzing: \([0-9]*\) passed, \([0-9]*\) failed$/\1 passed, \2 failed/p' "$fuzz_log")
summary+="fuzzing: ${fuzz_counts:-no count (the fuzz targets did not build or run)}, 0 skipped"$'\n'
[ -n "$fuzz_counts" ] || failed=yes

echo "== summary"
printf '%s' "$summary"
[ "$failed" = no ]
