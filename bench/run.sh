#!/usr/bin/env bash
# Times VASK on busy stations. Each station is made anew by vask-station
# before every timed run (hyperfine --prepare, outside the timing), so every
# run finds the same new files. Prints the median of each outcome and
# size, the ratio large/medium, and the system calls of each run
# (strace -c) for the medium and large stations.
#
#   bash bench/run.sh [RUNS]        (default 10 runs; 5 for the large station)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages hyperfine strace python3
cmake --preset default >/dev/null
cmake --build --preset default --target vask vask-station >/dev/null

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

for size in small medium large; do
  n=$runs
  [ "$size" = large ] && n=$(( runs < 5 ? runs : 5 ))
  for outcome in "${outcomes[@]}"; do
    station=$work/$size-$outcome
    hyperfine -N -i --runs "$n" --warmup 1 --style none \
      --prepare "$bin/vask-station station $station ${sizes[$size]} --outcome $outcome" \
      --export-json "$work/$size-$outcome.json" \
      "env FD=$station/fd $bin/vask" >/dev/null 2>>"$work/hyperfine.log"
    if [ "$size" != small ]; then
      "$bin/vask-station" station "$station" ${sizes[$size]} --outcome "$outcome"
      (cd "$station" && FD=$station/fd strace -c -o "$work/$size-$outcome.strace" "$bin/vask" >/dev/null || true)
    fi
  done
done

python3 - "$work" <<'PY'
import json, sys, re
work = sys.argv[1]
outcomes = ["unprotected", "protected", "twit", "outbound"]
def median(size, outcome):
    with open(f"{work}/{size}-{outcome}.json") as f:
        return json.load(f)["results"][0]["median"] * 1000
print("median run time, milliseconds")
print(f"{'outcome':<12} {'small':>9} {'medium':>9} {'large':>9} {'large/medium':>13}")
for o in outcomes:
    s, m, l = (median(z, o) for z in ("small", "medium", "large"))
    print(f"{o:<12} {s:9.2f} {m:9.2f} {l:9.2f} {l / m:13.1f}")
watch = ["newfstatat", "getxattr", "setxattr", "getdents64", "renameat2", "openat", "pread64", "read", "write"]
def calls(size, outcome):
    counts = {}
    for line in open(f"{work}/{size}-{outcome}.strace"):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    return counts
print()
print("system calls of one run")
print(f"{'station':<19}" + "".join(f"{w:>11}" for w in watch))
for size in ("medium", "large"):
    for o in outcomes:
        c = calls(size, o)
        print(f"{size + ' ' + o:<19}" + "".join(f"{c.get(w, 0):>11}" for w in watch))
PY
