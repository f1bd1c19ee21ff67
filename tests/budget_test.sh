#!/usr/bin/env bash
# The system calls of a run stay within their budgets: each directory read
# once per pass, at most one stat per entry of a pass, attributes written
# only where they change, one rename per file moved to a free name, and a
# few reads per mailer file whatever its size.
set -euo pipefail
bin=$(cd "$1" && pwd)
command -v strace >/dev/null || { echo "strace is missing"; exit 1; }
work=$(mktemp -d /tmp/vt-budget-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # name actual comparison limit
  if [ "$2" "$3" "$4" ]; then passes=$((passes + 1)); else echo "$1: $2, wanted $3 $4"; failures=$((failures + 1)); fi
}

for outcome in unprotected protected outbound; do
  station=$work/$outcome
  "$bin/vask-station" station "$station" --messages 300 --new 60 --old 300 --passwords 3000 --twits 200 \
    --history 3000 --outcome "$outcome"
  (cd "$station" && FD=$station/fd strace -c -o "$work/$outcome.strace" "$bin/vask" >/dev/null || true)
  [ -s "$work/$outcome.strace" ] || { echo "strace gave no counts for $outcome"; exit 1; }
  count() { awk -v name="$1" '$NF == name && $1 ~ /^[0-9.]+$/ { print $4; found = 1 } END { if (!found) print 0 }' "$work/$outcome.strace"; }
  entries=$((300 + 60 + 300 + 300))   # netmail pass, mover pass, clearing pass
  # Each file given attributes is opened and checked once more on its descriptor.
  [ "$outcome" = unprotected ] || entries=$((300 + 360 + 60))
  check "$outcome stat" "$(count newfstatat)" -le $((entries + 40))
  check "$outcome directory reads" "$(count getdents64)" -le 20
  # 3000 password entries are 54,000 bytes, 3000 history records 306,000:
  # a 64 KiB read-ahead reads each in a handful of calls.
  check "$outcome reads" "$(count pread64)" -le 12
  if [ "$outcome" = unprotected ]; then
    check "$outcome renames" "$(count renameat2)" -eq 60
    check "$outcome attribute writes" "$(( $(count setxattr) + $(count fsetxattr) ))" -eq 0
  else
    check "$outcome attribute writes" "$(( $(count setxattr) + $(count fsetxattr) ))" -eq 120
  fi
done
echo "system call budgets: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
