#!/usr/bin/env bash
# Times VASK on busy stations, side by side with vask-floor, a program
# that does the same job with the fewest system calls and the cheapest
# lookups (bench/floor.cpp). Each station is made anew by
# vask-bench-station (bench/station.cpp), its folder removed first, before
# every timed run of either (hyperfine --prepare, outside the timing), so
# every run finds the same new files; the two run in turn,
# round by round. First checks that the floor leaves the medium and large
# stations exactly as VASK does. Prints VASK's median for each outcome and
# size, the median of VASK's time over the floor's in one round, the ratio
# large/medium of each program, and the system calls of one run of each
# (strace -c) for the medium and large stations. Both forms of station are
# timed: named by host paths and by DOS paths on a mapped drive.
#
#   bash bench/run.sh [ROUNDS]      (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages hyperfine strace python3
cmake --preset default >/dev/null
cmake --build --preset default --target vask vask-test vask-bench-station vask-floor >/dev/null

runs=${1:-10}
bin=$PWD/build/default
work=$(mktemp -d /tmp/vask-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

declare -A sizes=(
  [small]="--messages 10 --new 3 --old 0 --passwords 1 --twits 1 --history 1"
  [medium]="--messages 2000 --new 500 --old 2000 --passwords 2000 --twits 200 --history 1000"
  [large]="--messages 20000 --new 5000 --old 20000 --passwords 20000 --twits 200 --history 10000"
)
outcomes=(unprotected protected twit outbound)

for size in medium large; do
  echo "== does the floor do VASK's job on the $size station?"
  bash bench/floor_check.sh "$bin" ${sizes[$size]}
  bash bench/floor_check.sh "$bin" ${sizes[$size]} --drive c
done

# A station is named by host paths (FD=DIR/fd), or by DOS paths on a
# mapped drive as a mailer in an emulator names it (FD=C:\FD with
# VASK_DRIVE_C=DIR). A station is written out to the disk (sync), so that
# no write-back of its making runs during the timing, and left to settle a
# moment: files written within the file system's present tick stay new.
for form in host dos; do
  for size in small medium large; do
    n=$runs
    for outcome in "${outcomes[@]}"; do
      station=$work/$form-$size-$outcome
      make="$bin/vask-bench-station $station ${sizes[$size]} --outcome $outcome"
      environment="FD=$station/fd"
      if [ "$form" = dos ]; then
        make="$make --drive c"
        environment="FD='C:\\FD' VASK_DRIVE_C=$station"
      fi
      # The maker makes a station only where nothing is: the last one goes.
      make="rm -rf $station && $make"
      # Round by round, each program once, the order turned every round: a
      # virtual machine's speed drifts over minutes, and runs of one
      # program after all of the other's would measure the drift. Round 0
      # warms up and is not counted.
      vask="env $environment $bin/vask" floor="env $environment $bin/vask-floor"
      for ((round = 0; round <= n; round++)); do
        first=$vask second=$floor
        if ((round % 2)); then first=$floor second=$vask; fi
        hyperfine -N -i --runs 1 --style none \
          --prepare "bash -c '$make >/dev/null && sync && sleep 0.05'" \
          --export-json "$work/$form-$size-$outcome.$round.json" \
          "$first" "$second" >/dev/null 2>>"$work/hyperfine.log"
      done
      if [ "$size" != small ]; then
        for program in vask vask-floor; do
          bash -c "$make" >/dev/null
          sleep 0.05
          (cd "$station" && eval "env $environment strace -c -o '$work/$form-$size-$outcome-$program.strace' \
            '$bin/$program'" >/dev/null || true)
        done
      fi
    done
  done
done

python3 - "$work" <<'PY'
import json, statistics, sys
sys.path.insert(0, "bench")
from strace_calls import strace_calls
work = sys.argv[1]
outcomes = ["unprotected", "protected", "twit", "outbound"]
def medians(form, size, outcome):
    """VASK's median, the floor's median, and the median of VASK's time
    over the floor's in the same round."""
    vask, floor, ratios = [], [], []
    round = 1
    while True:
        try:
            with open(f"{work}/{form}-{size}-{outcome}.{round}.json") as f:
                results = json.load(f)["results"]
        except FileNotFoundError:
            break
        times = {("floor" if r["command"].endswith("vask-floor") else "vask"): r["times"][0] for r in results}
        vask.append(times["vask"] * 1000)
        floor.append(times["floor"] * 1000)
        ratios.append(times["vask"] / times["floor"])
        round += 1
    return statistics.median(vask), statistics.median(floor), statistics.median(ratios)
print("median run time of VASK, milliseconds, and the median of VASK's time over the floor's in one round")
print("(the floor's large/medium beside VASK's: both drift with the machine's speed between the two sizes)")
print(f"{'station':<17} {'small':>9} {'medium':>9} {'large':>9} {'large/medium':>13} {'floor l/m':>10}"
      f" {'small x':>8} {'medium x':>9} {'large x':>8} {'large floor':>12}")
for form in ("host", "dos"):
    for o in outcomes:
        (s, _, sx), (m, mf, mx), (l, lf, lx) = (medians(form, z, o) for z in ("small", "medium", "large"))
        print(f"{form + ' ' + o:<17} {s:9.2f} {m:9.2f} {l:9.2f} {l / m:13.1f} {lf / mf:10.1f} {sx:8.2f}"
              f" {mx:9.2f} {lx:8.2f} {lf:12.2f}")
watch = ["newfstatat", "getxattr", "setxattr", "renameat2", "write"]
def calls(form, size, outcome, program):
    counts, total = strace_calls(f"{work}/{form}-{size}-{outcome}-{program}.strace")
    counts["total"] = total
    return counts
print()
print("system calls of one run")
print(f"{'station':<24} {'program':<11}" + "".join(f"{w:>11}" for w in watch + ["total"]))
for form in ("host", "dos"):
    for size in ("medium", "large"):
        for o in outcomes:
            for program in ("vask", "vask-floor"):
                c = calls(form, size, o, program)
                label = form + " " + size + " " + o if program == "vask" else ""
                print(f"{label:<24} {program:<11}" + "".join(f"{c.get(w, 0):>11,}" for w in watch + ["total"]))
PY
