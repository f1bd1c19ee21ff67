#!/usr/bin/env bash
# Builds VASK and runs every test: the plain build (with the packaging
# test, which installs and packs the release preset and runs lintian), the
# build under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# build (cross-compiled with mingw-w64, its tests run under wine), and a
# short run of each libFuzzer target (tools/fuzz.sh). The session loop's
# test runs a stand-in mailer in a real DOSBox.
#
# The builds run at once and share one pool of make jobs, one a processor.
# The packaging test's release tree (build/default/packaging) is built
# among them, configured as the test configures it, so that the test finds
# it built. Each build's tests start as soon as it is built (the plain
# build's when its release tree is built too), the fuzz targets as soon as
# they are. The console shows each stage as it starts and as it ends, with
# the time since the start; the whole output of every stage goes to
# build/test.log, one block a stage in the order the stages ended.
#
# A build that does not compile ends the run at once, with its errors.
# Otherwise every build's tests run, and the run ends with one line per
# build (N passed, N failed, N skipped), each skipped test with its reason
# and each failed one with the line of the log where its output begins,
# and fails when any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
. tools/require.sh
require_packages groff man dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian readelf strace clang-format \
  mingw-w64 googletest-sources wine dosbox logrotate faketime clang libfuzzer mkfs.btrfs mkfs.xfs

# The counts of one build's tests, each skipped test with its reason and
# each failed one by name, from CTest's JUnit report: the reason is
# GoogleTest's skip message (the lines after "FILE:LINE: Skipped"), a test
# script's "SKIPPED: ..." line, or else the last line the test wrote.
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
      else if (status == "fail") { failed++; failures = failures "  failed: " name "\n" }
      else {
        skipped++
        why = reason != "" ? reason : skipMarked ? "(no reason given)" : script != "" ? script : last != "" ? last : message
        list = list "  skipped: " name ": " why "\n"
      }
    }
    END { printf "%s: %d passed, %d failed, %d skipped\n%s%s", build, passed, failed, skipped, list, failures }' "$2"
}

# CTest starts first the tests that took longest in a tree's last run. A
# tree that has run none yet, as CI's, would start them in the order they
# are defined, the slowest among the last, and then wait for them alone;
# so it is given these times (seconds, measured on 15 processors), which
# CTest replaces with its own after the run.
slowest_tests="Binkd.HookInRealSessions 30
SessionLoop.WindowsLoopUnderWine 22
TwoRunsAtOnce.LoseNothingAndOverwriteNoNotice 14
SessionLoop.MailerInDosbox 11
Property.ARunNeverLosesOrChangesAFile 11
Packaging.ManualInstallAndDebianPackage 8
Bench.TheFloorLeavesTheStationAsVaskDoes 7"

# The stages, each run in a session of its own with its output in
# $parts/STAGE; make's jobs come from the pool, a FIFO that holds one
# token for each processor but the first.
build_tree() {  # preset [tree]
  local tree=${2:-build/$1}
  cmake --preset "$1" -B "$tree"
  env -u CMAKE_BUILD_PARALLEL_LEVEL MAKEFLAGS="-j$processors --jobserver-auth=3,3" cmake --build "$tree" 3<>"$pool"
}
run_tests() {  # preset
  local costs=build/$1/Testing/Temporary/CTestCostData.txt
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    { sed 's/ / 1 /' <<<"$slowest_tests"; echo ---; } >"$costs"
  fi
  rm -f "$PWD/build/$1/ctest-report.xml"
  ctest --preset "$1" --output-junit "$PWD/build/$1/ctest-report.xml"
}
fuzz_targets() { bash tools/fuzz.sh; }
# The stages that no test waits for, and the release tree, which is built
# long before its test starts, give way to the others on a busy processor.
at_low_priority() {  # command...
  renice -n 10 -p $$ >/dev/null
  "$@"
}

processors=$(nproc)
mkdir -p build
log=build/test.log
parts=$(mktemp -d build/test-stages-XXXXXX)
pool=$parts/jobs
mkfifo "$pool"
# Holds the pool open while the builds come and go, until this script ends.
(while kill -0 $$ 2>/dev/null; do sleep 5; done) <>"$pool" &
pool_keeper=$!
printf "%$((processors - 1))s" '' | tr ' ' + 1<>"$pool"
export -f build_tree run_tests fuzz_targets at_low_priority
export processors pool slowest_tests

declare -A command needs stage_pid began ended
packaging="build release (for the packaging test)"
order=("build default" "$packaging" "build sanitize" "build windows" "build fuzz"
  "tests default" "tests sanitize" "tests windows" "fuzzing")
command=(["build default"]="build_tree default" ["$packaging"]="at_low_priority build_tree release $(printf %q "$PWD/build/default/packaging")"
  ["build sanitize"]="build_tree sanitize" ["build windows"]="build_tree windows" ["build fuzz"]="at_low_priority build_tree fuzz"
  ["tests default"]="run_tests default" ["tests sanitize"]="run_tests sanitize" ["tests windows"]="run_tests windows"
  ["fuzzing"]="at_low_priority fuzz_targets")
needs=(["tests default"]="build default|$packaging" ["tests sanitize"]="build sanitize"
  ["tests windows"]="build windows" ["fuzzing"]="build fuzz")
declare -A state  # waiting, running, stopped, or the exit status
for stage in "${order[@]}"; do state[$stage]=waiting; done
declare -A line     # where a stage's block begins in the log
declare -A summary  # a test stage's lines of the summary

clock() { local s=$(($1 - start)); printf '%d:%02d' $((s / 60)) $((s % 60)); }
say() { printf '[%s] %s\n' "$(clock $SECONDS)" "$*"; }
part() { echo "$parts/${1//[ ()]/_}"; }

start_stage() {
  # setsid: a process group of its own, to be ended as one, and no terminal.
  setsid bash -c "set -eo pipefail; ${command[$1]}" </dev/null >"$(part "$1")" 2>&1 &
  stage_pid[$1]=$!
  state[$1]=running
  began[$1]=$SECONDS
  say "$1: started"
}
start_ready_stages() {
  local stage need ready wanted
  for stage in "${order[@]}"; do
    [ "${state[$stage]}" = waiting ] || continue
    ready=yes
    IFS='|' read -ra wanted <<<"${needs[$stage]:-}"
    for need in "${wanted[@]}"; do [ "${state[$need]}" = 0 ] || ready=no; done
    if [ "$ready" = yes ]; then start_stage "$stage"; fi
  done
}
# Appends a stage's output to the log as one block.
log_stage() {  # stage, how it ended
  ended[$1]=$SECONDS
  line[$1]=$(($(wc -l <"$log") + 2))
  { printf '==== %s (%s): %s, from %s to %s\n' "$1" "${command[$1]}" "$2" "$(clock "${began[$1]}")" "$(clock "${ended[$1]}")"
    cat "$(part "$1")"
    echo; } >>"$log"
}
# Ends the stages still running, each with everything it started.
stop_stages() {
  local stage
  for stage in "${order[@]}"; do
    [ "${state[$stage]}" = running ] || continue
    kill -TERM -- "-${stage_pid[$stage]}" 2>/dev/null || true
    wait "${stage_pid[$stage]}" 2>/dev/null || true
    log_stage "$stage" "stopped"
    state[$stage]=stopped
  done
  # The Windows tests keep a wineserver up until their last test.
  if [ -d build/windows/wine ]; then WINEPREFIX=$PWD/build/windows/wine wineserver -k 2>/dev/null || true; fi
}
finish() {
  kill "$pool_keeper" 2>/dev/null || true
  rm -rf "$parts"
}
trap finish EXIT
trap 'echo; say "interrupted"; stop_stages; exit 130' INT TERM

# One test stage's lines of the summary: its counts, the skipped tests
# with their reasons, and each failed test with the line of the log where
# CTest shows its output. Fails when a test failed.
summarise_tests() {  # stage
  local preset=${1#tests } row test at failed=no
  local report=build/$preset/ctest-report.xml
  if [ ! -f "$report" ]; then
    summary[$1]="$preset: no test report (ctest could not run the tests; see $log:${line[$1]})"$'\n'
    return 1
  fi
  while IFS= read -r row; do
    if [[ "$row" == "  failed: "* ]]; then
      test=${row#  failed: }
      at=$(grep -nF -- " $test " "$(part "$1")" | grep -E '^[0-9]+: *[0-9]+/[0-9]+ Test +#' | head -1 | cut -d: -f1)
      row="$row ($log:$((line[$1] + ${at:-1} - 1)))"
      failed=yes
    fi
    summary[$1]+=$row$'\n'
  done < <(summarise "$preset" "$report")
  [ "$failed" = no ]
}
# The fuzzing's line of the summary, each target that its time budget
# ended before its inputs, and each failed target with the line of the
# log where it is said. Fails when a target failed.
summarise_fuzzing() {
  local counts at
  counts=$(sed -n 's/^fuzzing: \([0-9]*\) passed, \([0-9]*\) failed.*$/\1 passed, \2 failed/p' "$(part fuzzing)")
  summary[fuzzing]="fuzzing: ${counts:-no count (the fuzz targets did not build or run)}, 0 skipped"$'\n'
  while IFS= read -r at; do
    summary[fuzzing]+="  short: ${at#*:}"$'\n'
  done < <(grep -n ': its time budget of ' "$(part fuzzing)")
  while IFS= read -r at; do
    summary[fuzzing]+="  failed: ${at#*:} ($log:$((line[fuzzing] + ${at%%:*} - 1)))"$'\n'
  done < <(grep -no '^fuzz_[a-z_]* FAILED' "$(part fuzzing)" | sed 's/ FAILED$//')
  [ -n "$counts" ] && [ "${state[fuzzing]}" = 0 ]
}

{ echo "tools/test.sh on $processors processors, $(date '+%Y-%m-%d %H:%M:%S'), at $(git rev-parse --short HEAD 2>/dev/null || echo '(no git)')"
  echo; } >"$log"
say "the whole output goes to $log"
failed=no
start_ready_stages
while running=$(for stage in "${order[@]}"; do [ "${state[$stage]}" != running ] || echo "${stage_pid[$stage]}"; done)
  [ -n "$running" ]; do
  status=0
  # shellcheck disable=SC2086
  wait -n -p pid $running || status=$?
  for stage in "${order[@]}"; do [ "${stage_pid[$stage]:-}" != "$pid" ] || break; done
  state[$stage]=$status
  log_stage "$stage" "exit status $status"
  took="$((ended[$stage] - began[$stage])) s"
  case "$stage" in
    build*)
      if [ "$status" -ne 0 ]; then
        say "$stage: FAILED after $took; its errors (the whole output is in $log from line ${line[$stage]}):"
        grep -E 'error|Error [0-9]+' "$(part "$stage")" | head -20 | sed 's/^/  /' || true
        stop_stages
        exit 1
      fi
      say "$stage: built in $took"
      ;;
    tests*)
      summarise_tests "$stage" || failed=yes
      say "$stage: $(head -1 <<<"${summary[$stage]}" | sed 's/^[^:]*: //') in $took"
      ;;
    fuzzing)
      summarise_fuzzing || failed=yes
      say "$stage: $(head -1 <<<"${summary[$stage]}" | sed 's/^[^:]*: //') in $took"
      ;;
  esac
  start_ready_stages
done

echo "== summary (the whole output: $log)"
for stage in "tests default" "tests sanitize" "tests windows" fuzzing; do printf '%s' "${summary[$stage]}"; done
[ "$failed" = no ]
