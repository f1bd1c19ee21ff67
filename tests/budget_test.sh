#!/usr/bin/env bash
# The system calls of a run stay within their budgets: each directory read
# once per pass; the message numbering reads of each message only its
# stored byte (no stat, no stamp); each inbound file's attributes read once
# a run (the clearing pass after the mover's reads none again for a file
# whose stat is unchanged), with one stat per entry of a pass; attributes written only where they
# change, and only the part that changes; one rename per file moved to a
# free name; and a few reads per mailer file whatever its size. A pass
# names its entries relative to the directory it works in: each name in
# the trace is read as the path it stands for.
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

messages=300 stored=100 new=60 old=300 written=10
for outcome in unprotected protected outbound; do
  station=$work/$outcome
  "$bin/vask-bench-station" "$station" --messages $messages --new $new --old $old --passwords 3000 --twits 200 \
    --history 3000 --outcome "$outcome"
  # Messages with a stored byte, whose stamp a full reading would read.
  for ((i = 1; i <= stored; i++)); do
    "$bin/vask-station" file "$station/netmail/$i.MSG" --attr 0x0 --text "stored message"
  done
  # Old files written since their attributes were cleared: new again.
  for ((i = 0; i < written; i++)); do printf '+' >>"$station/inbound/$(printf '%08X' $i).PKT"; done
  # A file written within the present tick of the file system's clock is
  # left new by a run; let the station settle first.
  sleep 0.05
  trace=$work/$outcome.trace
  (cd "$station" && FD=$station/fd strace -y -o "$trace" \
    -e trace=chdir,fchdir,newfstatat,getxattr,setxattr,fsetxattr,lsetxattr,renameat2,getdents64,pread64 "$bin/vask" \
    >/dev/null || true)
  [ -s "$trace" ] || { echo "strace gave no trace for $outcome"; exit 1; }
  # A relative name is taken from the directory the last chdir or fchdir
  # entered (a pass goes back where it found the process by a descriptor,
  # which strace -y names by its path). The run starts in the station.
  awk -v cwd="$station" '
    /^chdir\("/ { if ($0 ~ /= 0$/) { cwd = $0; sub(/^chdir\("/, "", cwd); sub(/".*/, "", cwd) } print; next }
    /^fchdir\(/ { if ($0 ~ /= 0$/) { cwd = $0; sub(/^fchdir\([0-9]+</, "", cwd); sub(/>\).*/, "", cwd) } print; next }
    {
      line = $0
      if (match(line, /^[a-z0-9]+\((AT_FDCWD, )?"[^\/"]/)) {
        head = substr(line, 1, RLENGTH - 1)
        line = head cwd "/" substr(line, RLENGTH)
      }
      print line
    }' "$trace" >"$trace.paths"
  mv "$trace.paths" "$trace"
  calls() { grep -cE "^($1)\\(${2:-}" "$trace" || true; }

  netmail="AT_FDCWD, \"$station/netmail/"
  check "$outcome numbering stat" "$(calls newfstatat "$netmail")" -le 1   # the notice, once written
  netmail="\"$station/netmail/"
  check "$outcome numbering stamp reads" "$(grep -c "^getxattr($netmail[^\"]*\", \"user.vask.stamp\"" "$trace" || true)" -eq 0
  check "$outcome numbering attribute reads" "$(calls getxattr "$netmail")" -le $((messages + 1))
  # Each inbound file's attributes are read once a run, by whichever pass
  # meets it first: its stored byte, and its stamp where a byte is stored.
  inbound_reads=$(calls getxattr "\"$station/inbound/")
  check "$outcome inbound attribute reads" "$inbound_reads" -le $((new + 2 * old))
  check "$outcome inbound attribute reads, each file met" "$inbound_reads" -ge $((new + old))
  check "$outcome directory reads" "$(calls getdents64)" -le 20
  # 3000 password entries are 54,000 bytes, 3000 history records 306,000:
  # a 64 KiB read-ahead reads each in a handful of calls.
  check "$outcome reads" "$(calls pread64)" -le 12
  writes=$(( $(calls setxattr) + $(calls fsetxattr) + $(calls lsetxattr) ))
  if [ "$outcome" = unprotected ]; then
    # The mover's pass, and the clearing pass over what it leaves: one
    # stat for each file it leaves (the written ones moved), so that a
    # file written meanwhile is seen and counted.
    check "$outcome stat" "$(calls newfstatat)" -le $(( (new + old) + (old - written) + 40 ))
    check "$outcome renames" "$(calls renameat2)" -eq $((new + written))
    check "$outcome attribute writes" "$writes" -eq 0
  else
    # One pass, one stat per entry: attributes are stored by name without
    # following a link. A file new to VASK gets its byte and its stamp; a
    # cleared one written since, its stamp alone.
    check "$outcome stat" "$(calls newfstatat)" -le $(( (new + old) + 40 ))
    check "$outcome attribute writes" "$writes" -eq $((2 * new + written))
  fi
done
echo "system call budgets: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
