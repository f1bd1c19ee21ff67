#!/usr/bin/env bash
# Times `vask --binkd` on a binkd session of 1,000 received files against
# `vask` on a DOS mailer's station of the same size, round by round, and
# counts the system calls of one run of each (strace -c).
#
# Both stations are made by vask-bench-station with the same counts: 1,000
# new inbound files, 10 messages in the netmail folder, one twit line, one
# password, one history record, the outcome unprotected. The DOS station
# is run as made (FD=DIR/fd). The binkd station is the same station laid
# out as binkd and its hook leave it: the DOS mailer's files removed,
# VASK.CFG in a folder of its own (LF line ends, the same folders and twit
# line), the 1,000 files in binkd's inbound-nonsecure folder, and the
# session's facts in a file, written as the hook writes them (an
# unprotected inbound session from 2:345/68@fidonet that received the
# 1,000 files). Both runs move all 1,000 files to the unprotected folder
# and write a notice. Each timed run finds its station made anew (its
# folder removed first, written out to the disk and left to settle: hyperfine
# --prepare, outside the timing).
#
# hyperfine runs each program through its shell, which gives `vask --binkd`
# its facts on standard input as the hook's pipe would, and takes the
# shell's own start off both times alike.
#
#   bash bench/binkd.sh [ROUNDS]      (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/default
script=$PWD/bench/binkd.sh
counts=(--messages 10 --new 1000 --old 0 --passwords 1 --twits 1 --history 1 --outcome unprotected)

# Makes a station anew in DIR: dos or binkd.
make_station() {  # form, folder
  local form=$1 dir=$2 bytes twits
  rm -rf "$dir"
  "$bin/vask-bench-station" "$dir" "${counts[@]}" >/dev/null
  if [ "$form" = binkd ]; then
    twits=$(sed -n '3,$p' "$dir/fd/VASK.CFG" | tr -d '\r')
    rm -rf "$dir/fd"
    mkdir "$dir/vask" "$dir/inbound-protected"
    mv "$dir/inbound" "$dir/inbound-ns"
    printf '%s\n' "$dir/unprot" "$dir/twit" "$twits" >"$dir/vask/VASK.CFG"
    bytes=$(stat -c %s "$dir/inbound-ns"/* | awk '{ total += $1 } END { print total }')
    {
      printf '%s\0' vask-binkd=1 "dir=$dir/vask" "netmail=$dir/netmail" quiet=0 call=0 secure=1 rc=1 \
        "bytes=$bytes" "files=$(ls "$dir/inbound-ns" | wc -l)" start=1798952400 "sysop=Joe Sysop" \
        addr=2:345/6@fidonet he=2:345/68@fidonet "inbound=$dir/inbound-protected" "inbound-nonsecure=$dir/inbound-ns"
      printf 'file=%s\0' "$dir/inbound-ns"/*
    } >"$dir/facts"
  fi
  sync
  # A file written within the file system's present tick stays new to a
  # DOS mailer's run: let the station settle.
  sleep 0.05
}
if [ "${1:-}" = make ]; then
  make_station "$2" "$3"
  exit 0
fi

. tools/require.sh
require_packages hyperfine strace python3
cmake --preset default >/dev/null
cmake --build --preset default --target vask vask-bench-station >/dev/null

runs=${1:-10}
work=$(mktemp -d /tmp/vask-bench-binkd-XXXXXX)
trap 'rm -rf "$work"' EXIT
dos=$work/dos binkd=$work/binkd
dos_run="FD=$dos/fd $bin/vask"
binkd_run="$bin/vask --binkd <$binkd/facts"

# Both runs do the whole job: level 3, every file moved, one notice.
for form in dos binkd; do
  make_station "$form" "${!form}"
  level=0
  if [ "$form" = dos ]; then (cd "$work" && eval "$dos_run") >"$work/$form.console" || level=$?; fi
  if [ "$form" = binkd ]; then (cd "$work" && eval "$binkd_run") >"$work/$form.console" || level=$?; fi
  moved=$(ls "${!form}/unprot" | wc -l)
  if [ "$level" -ne 3 ] || [ "$moved" -ne 1000 ] || [ ! -f "${!form}/netmail/11.MSG" ]; then
    echo "the $form run did not do the job: level $level, $moved files moved" >&2
    head -5 "$work/$form.console" >&2
    exit 1
  fi
done
echo "== both runs move the 1,000 files and write the notice"

# Round by round, each program once, the order turned every round: a
# virtual machine's speed drifts over minutes. Round 0 warms up and is not
# counted.
for ((round = 0; round <= runs; round++)); do
  first=(dos "$dos_run") second=(binkd "$binkd_run")
  if ((round % 2)); then first=(binkd "$binkd_run") second=(dos "$dos_run"); fi
  (cd "$work" && hyperfine -i --runs 1 --style none \
    --prepare "bash $script make ${first[0]} $work/${first[0]}" \
    --prepare "bash $script make ${second[0]} $work/${second[0]}" \
    --command-name "${first[0]}" "${first[1]}" --command-name "${second[0]}" "${second[1]}" \
    --export-json "$work/round.$round.json" >/dev/null 2>>"$work/hyperfine.log")
done

# The system calls of one run of each.
make_station dos "$dos"
(cd "$work" && FD=$dos/fd strace -c -o "$work/dos.strace" "$bin/vask" >/dev/null) || true
make_station binkd "$binkd"
(cd "$work" && strace -c -o "$work/binkd.strace" "$bin/vask" --binkd <"$binkd/facts" >/dev/null) || true

python3 - "$work" "$runs" <<'PY'
import json, statistics, sys
sys.path.insert(0, "bench")
from strace_calls import strace_calls
work, runs = sys.argv[1], int(sys.argv[2])
times = {"dos": [], "binkd": []}
ratios = []
for round in range(1, runs + 1):
    with open(f"{work}/round.{round}.json") as f:
        got = {r["command"]: r["times"][0] * 1000 for r in json.load(f)["results"]}
    for form in times:
        times[form].append(got[form])
    ratios.append(got["binkd"] / got["dos"])
print(f"{runs} rounds, median milliseconds (min-max):")
for form, label in (("dos", "vask, DOS mailer's station, 1,000 new files"),
                    ("binkd", "vask --binkd, binkd session of 1,000 files")):
    t = times[form]
    print(f"  {label:<46} {statistics.median(t):8.2f}  ({min(t):.2f}-{max(t):.2f})")
print(f"  median of binkd/dos within a round: {statistics.median(ratios):.2f} "
      f"(rounds {min(ratios):.2f}-{max(ratios):.2f})")
def calls(form):
    return strace_calls(f"{work}/{form}.strace")
print()
print("system calls of one run (strace -c):")
(dos, dos_total), (binkd, binkd_total) = calls("dos"), calls("binkd")
names = sorted(set(dos) | set(binkd), key=lambda n: -(dos.get(n, 0) + binkd.get(n, 0)))
print(f"  {'call':<18} {'dos':>8} {'binkd':>8}")
for name in names:
    print(f"  {name:<18} {dos.get(name, 0):>8,} {binkd.get(name, 0):>8,}")
print(f"  {'total':<18} {dos_total:>8,} {binkd_total:>8,}")
PY
