#!/usr/bin/env bash
# Times VASK on busy stations, side by side with vask-floor, a program
# that does the same job with only the system calls the job needs
# (bench/floor.cpp). Each station is made anew by vask-station before
# every timed run of either (hyperfine --prepare, outside the timing), so
# every run finds the same new files. First checks that the floor leaves
# the medium and large stations exactly as VASK does. Prints the median
# of each outcome and size, VASK's time over the floor's, the ratio
# large/medium, and the system calls of one run of each (strace -c) for
# the medium and large stations.
#
#   bash bench/run.sh [RUNS]        (default 10 runs; 5 for the large station)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages hyperfine strace python3
cmake --preset default >/dev/null
cmake --build --preset default --target vask vask-test vask-station vask-floor >/dev/null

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
done

for size in small medium large; do
  n=$runs
  [ "$size" = large ] && n=$(( runs < 5 ? runs : 5 ))
  for outcome in "${outcomes[@]}"; do
    station=$work/$size-$outcome
    hyperfine -N -i --runs "$n" --warmup 1 --style none \
      --prepare "$bin/vask-station station $station ${sizes[$size]} --outcome $outcome" \
      --export-json "$work/$size-$outcome.json" \
      "env FD=$station/fd $bin/vask" "env FD=$station/fd $bin/vask-floor" >/dev/null 2>>"$work/hyperfine.log"
    if [ "$size" != small ]; then
      for program in vask vask-floor; do
        "$bin/vask-station" station "$station" ${sizes[$size]} --outcome "$outcome"
        (cd "$station" && FD=$station/fd strace -c -o "$work/$size-$outcome-$program.strace" "$bin/$program" \
          >/dev/null || true)
      done
    fi
  done
done

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
outcomes = ["unprotected", "protected", "twit", "outbound"]
def medians(size, outcome):
    with open(f"{work}/{size}-{outcome}.json") as f:
        results = json.load(f)["results"]
    return results[0]["median"] * 1000, results[1]["median"] * 1000
print("median run time, milliseconds: VASK, and VASK over the floor (same hyperfine run)")
print(f"{'outcome':<12} {'small':>9} {'medium':>9} {'large':>9} {'large/medium':>13}"
      f" {'small x':>8} {'medium x':>9} {'large x':>8}")
for o in outcomes:
    (s, sf), (m, mf), (l, lf) = (medians(z, o) for z in ("small", "medium", "large"))
    print(f"{o:<12} {s:9.2f} {m:9.2f} {l:9.2f} {l / m:13.1f} {s / sf:8.2f} {m / mf:9.2f} {l / lf:8.2f}")
watch = ["newfstatat", "getxattr", "setxattr", "renameat2", "write"]
def calls(size, outcome, program):
    counts, total = {}, 0
    for line in open(f"{work}/{size}-{outcome}-{program}.strace"):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit():
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                counts[fields[-1]] = int(fields[3])
    # Attributes set through a descriptor count as attribute writes.
    counts["setxattr"] = counts.get("setxattr", 0) + counts.get("fsetxattr", 0)
    counts["total"] = total
    return counts
print()
print("system calls of one run")
print(f"{'station':<19} {'program':<11}" + "".join(f"{w:>11}" for w in watch + ["total"]))
for size in ("medium", "large"):
    for o in outcomes:
        for program in ("vask", "vask-floor"):
            c = calls(size, o, program)
            label = size + " " + o if program == "vask" else ""
            print(f"{label:<19} {program:<11}" + "".join(f"{c.get(w, 0):>11,}" for w in watch + ["total"]))
PY
