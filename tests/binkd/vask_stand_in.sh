#!/usr/bin/env bash
# Stands in for VASK in the binkd hook's tests: notes the exact bytes of
# every run's arguments and standard input, and answers as the test asked
# for the session's remote.
#
# $VASK_STAND_IN names a folder the test made. VASK_STAND_IN/answers holds
# one line "ADDRESS ANSWER" per remote, ADDRESS the first `he` record as
# the hook writes it; ANSWER is
#   N          the console lines "VASK 2.01", "", for levels 1 and 3
#              "Moving NAME" for each file record, and "stand-in for
#              ADDRESS: level N" (CR LF), a warning on standard error,
#              exit level N
#   runtime    VASK's line of a runtime error after the address, level 2
#   killed     a console line, then killed by SIGKILL
#   chatty-N   N, after 3000 lines on each stream written before it reads
#              its input (more than a pipe holds)
# Each run gets VASK_STAND_IN/runs/NNNN, numbered in the order the runs
# started: args (each argument ended by a NUL), stdin, fds (its open
# descriptors) and cwd.
set -u
runs=$VASK_STAND_IN/runs
mkdir -p "$runs"
number=1
until mkdir "$runs/$(printf %04d "$number")" 2>/dev/null; do number=$((number + 1)); done
run=$runs/$(printf %04d "$number")
printf '%s\0' "$@" >"$run/args"
pwd >"$run/cwd"
for fd in /proc/$$/fd/*; do printf "%s %s\n" "${fd##*/}" "$(readlink "$fd")"; done >"$run/fds" 2>/dev/null

printf 'VASK 2.01\r\n\r\n'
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
    if [ "$answer" = 1 ] || [ "$answer" = 3 ]; then
      while IFS= read -r -d '' record; do
        case $record in file=*) record=${record#file=}; printf 'Moving %s\r\n' "${record##*/}" ;; esac
      done <"$run/stdin"
    fi
    printf 'stand-in for %s: level %s\r\n' "$he" "$answer"
    printf 'stand-in warning for %s\n' "$he" >&2
    exit "$answer"
    ;;
  runtime)
    printf '%s.0 Runtime error 002 at 0006:0001.\r\n' "${he%@*}"
    exit 2
    ;;
  killed)
    printf 'stand-in for %s: about to be killed\r\n' "$he"
    kill -KILL $$
    ;;
esac
printf 'stand-in: no answer for %s\r\n' "$he"
exit 4
