#!/usr/bin/env bash
# Stands between the binkd hook and VASK in the hook's tests: notes the
# exact bytes of every run's arguments and standard input, and then runs
# the real VASK on them, or answers itself where the test asks for a
# failure of VASK that the hook must handle.
#
# $VASK_STAND_IN names a folder the test made. VASK_STAND_IN/answers holds
# one line "ADDRESS ANSWER" per remote, ADDRESS the first `he` record as
# the hook writes it; ANSWER is
#   N          the real VASK ($VASK_REAL) judges the session: it runs with
#              the same arguments and the facts noted on its standard input,
#              its console and warnings go to the hook, its level is the
#              stand-in's; N is the level the test expects of it
#   chatty-N   3000 lines on each stream written before the input is read
#              (more than a pipe holds), then as N
#   runtime    "VASK 2.01" and VASK's line of a runtime error after the
#              address, level 2
#   killed     "VASK 2.01" and a console line, then killed by SIGKILL
# Each run gets VASK_STAND_IN/runs/NNNN, numbered in the order the runs
# started: args (each argument ended by a NUL), stdin, fds (its open
# descriptors) and cwd; a run of the real VASK also nonsecure-before and
# nonsecure-after, the names in binkd's inbound-nonsecure folder (the
# facts') just before and just after it ran.
set -u
runs=$VASK_STAND_IN/runs
mkdir -p "$runs"
number=1
until mkdir "$runs/$(printf %04d "$number")" 2>/dev/null; do number=$((number + 1)); done
run=$runs/$(printf %04d "$number")
printf '%s\0' "$@" >"$run/args"
pwd >"$run/cwd"
for fd in /proc/$$/fd/*; do printf "%s %s\n" "${fd##*/}" "$(readlink "$fd")"; done >"$run/fds" 2>/dev/null

# Whether any answer is chatty is known before the input is read; the
# address it is for only after.
if grep -q ' chatty-' "$VASK_STAND_IN/answers"; then
  for ((line = 1; line <= 3000; line++)); do
    printf 'chatty console line %d\r\n' "$line"
    printf 'chatty warning %d\n' "$line" >&2
  done
fi
cat >"$run/stdin"
he=$(tr '\0' '\n' <"$run/stdin" | sed -n 's/^he=//p' | head -1)
answer=$(awk -v he="$he" '$1 == he { print $2; exit }' "$VASK_STAND_IN/answers")
answer=${answer#chatty-}
case $answer in
  [0-9]*)
    if [ -z "${VASK_REAL:-}" ]; then
      printf 'stand-in: VASK_REAL names no program\r\n'
      exit 4
    fi
    nonsecure=$(tr '\0' '\n' <"$run/stdin" | sed -n 's/^inbound-nonsecure=//p' | head -1)
    ls -A "$nonsecure" >"$run/nonsecure-before" 2>&1
    "$VASK_REAL" "$@" <"$run/stdin"
    level=$?
    ls -A "$nonsecure" >"$run/nonsecure-after" 2>&1
    exit "$level"
    ;;
  runtime)
    printf 'VASK 2.01\r\n\r\n'
    printf '%s.0 Runtime error 002 at 0006:0001.\r\n' "${he%@*}"
    exit 2
    ;;
  killed)
    printf 'VASK 2.01\r\n\r\n'
    printf 'stand-in for %s: about to be killed\r\n' "$he"
    kill -KILL $$
    ;;
esac
printf 'stand-in: no answer for %s\r\n' "$he"
exit 4
