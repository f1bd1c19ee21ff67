#!/usr/bin/env bash
# The session loop for a mailer in a DOS emulator, end to end: a stand-in
# for the emulator plays the mailer (it appends the session's record to
# INBOUND.HIS and drops the session's files into the inbound directory, or
# does to its history what a mailer may do without a session, then exits),
# and the loop runs VASK after each session and branches on it.
#
#   bash tests/session_loop_test.sh SESSION_LOOP_SCRIPT BIN_DIR
# BIN_DIR holds vask and vask-station.
set -euo pipefail
loop=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/vt-loop-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/support/checks.sh"
holds() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
same() {  # shows what the file holds, and what the loop said, when it differs
  [ "$(cat "$1")" = "$2" ] && return 0
  echo "  $1 holds:"; sed 's/^/    /' "$1"
  echo "  the loop ended with ${status:-?} and said:"; sed 's/^/    /' "$run/err"
  return 1
}
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' '|'); }

# A station as a mailer in an emulator keeps it: drive C: is its folder, and
# SETUP.FD and VASK.CFG name DOS paths. The last session was outbound; the
# password list protects 2:345/67 only.
make_station() {
  local c=$1
  local s="$bin/vask-station"
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT}
  "$s" setup "$c/FD/SETUP.FD" --netmail 'C:\NETMAIL\' --inbound 'C:\INBOUND\' --address 2:345/6 --sysop "Joe Sysop"
  "$s" config "$c/FD/VASK.CFG" 'C:\UNPROT' 'C:\TWIT' 2:345/666
  "$s" history "$c/FD/INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  "$s" history "$c/FD/OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  "$s" password "$c/FD/PASSWORD.FD" 2:345/67.0 SECRET 1
  "$s" file "$c/NETMAIL/1.MSG" --text "an older message"
}

# The stand-in for the emulator. Each run takes the next line of the
# queue, "LEVEL|DATE TIME|ADDRESS|BYTES|FILE/FILE...|WHAT", as what the
# mailer did: a session when a date is given, and then WHAT, if any: stop
# touches the stop file during the session; nocfg takes VASK.CFG away (to
# C:\VASK.CFG); trim cuts INBOUND.HIS down to its last record; empty
# empties INBOUND.HIS and OUTBOUND.HIS; out writes the session's record into
# OUTBOUND.HIS instead; cut writes 46 bytes of a record into INBOUND.HIS
# first, as a mailer cut off in the middle of one. Each line after it whose
# LEVEL is + is another session of the same start. It writes LEVEL, the
# mailer's errorlevel, into C:\FD\MAILER.LVL with CR LF, as dosbox.conf
# does, and says a few lines of its own as DOSBox does. With an empty queue
# the mailer is quit without a session.
cat >"$work/emulator.sh" <<'EOF'
#!/bin/sh
echo "emulator SDL_AUDIODRIVER=$SDL_AUDIODRIVER" >>"$RECORD"
echo "DOSBox version 0.74-3 (a stand-in)"
echo "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default" >&2
session() {
  IFS='|'
  set -- $1
  IFS=' '
  [ "$1" = + ] || printf '%s\r\n' "$1" >"$DRIVE_C/FD/MAILER.LVL"
  history=INBOUND.HIS
  case ${6:-} in
    out) history=OUTBOUND.HIS ;;
    cut) head -c 46 "$DRIVE_C/FD/INBOUND.HIS" >"$DRIVE_C/FD/CUT" && cat "$DRIVE_C/FD/CUT" >>"$DRIVE_C/FD/INBOUND.HIS" ;;
  esac
  if [ -n "$2" ]; then
    "$STATION_TOOL" history "$DRIVE_C/FD/$history" --append "$2" "$3" "$4"
    IFS=/
    for name in $5; do
      "$STATION_TOOL" file "$DRIVE_C/INBOUND/$name" --text "received at $2 from $3"
    done
    IFS=' '
  fi
  case ${6:-} in
    stop) touch "$STOP_FILE" ;;
    nocfg) mv "$DRIVE_C/FD/VASK.CFG" "$DRIVE_C/VASK.CFG" ;;
    trim) tail -c 102 "$DRIVE_C/FD/INBOUND.HIS" >"$DRIVE_C/FD/TRIMMED" && mv "$DRIVE_C/FD/TRIMMED" "$DRIVE_C/FD/INBOUND.HIS" ;;
    empty) : >"$DRIVE_C/FD/INBOUND.HIS"; : >"$DRIVE_C/FD/OUTBOUND.HIS" ;;
  esac
}
line=$(head -n 1 "$QUEUE")
[ -n "$line" ] || exit 0
sed -i 1d "$QUEUE"
session "$line"
while line=$(head -n 1 "$QUEUE") && [ "${line%%|*}" = + ]; do
  sed -i 1d "$QUEUE"
  session "$line"
done
# An emulator takes its time to end; VASK leaves a file written within the
# present tick of the file system's clock new, and this one would end at once.
sleep 0.02
exit 0
EOF

# Runs the loop on a new station in $work/NAME with the queue given, FD as
# given and further variables as NAME=VALUE arguments; sets $run to that
# folder and $status to the loop's status. MAX_SESSIONS bounds a loop that
# would not end by itself, and LIMIT (seconds, 60 unless set) one that
# hangs. Set PREPARE to a command to change the station
# before the loop starts.
run_loop() {
  local name=$1 fd=$2 queue=$3
  shift 3
  run=$work/$name
  c=$run/c
  mkdir -p "$run"
  make_station "$c"
  printf '%s' "$queue" >"$run/queue"
  : >"$run/record"
  if [ -n "${PREPARE:-}" ]; then eval "$PREPARE"; fi
  set +e
  RECORD=$run/record QUEUE=$run/queue STATION_TOOL=$bin/vask-station DRIVE_C=$c \
    EMULATOR="sh $work/emulator.sh" VASK="$bin/vask" VASK_STATION="$bin/vask-station" FD="$fd" VASK_DRIVE_C="$c" \
    MAILER_DIR="$c/FD" STOP_FILE="$run/stop" MAX_SESSIONS=5 PAUSE=0 \
    TOSS='echo "toss $VASK_LEVEL" >>"$RECORD"' \
    ON_UNPROTECTED='echo "unprotected $VASK_LEVEL" >>"$RECORD"; grep -q "unprotected session" "$VASK_OUTPUT" && echo "output kept" >>"$RECORD"' \
    ON_SMALL='echo "small $VASK_LEVEL" >>"$RECORD"' \
    ON_TWIT='echo "twit $VASK_LEVEL" >>"$RECORD"' \
    ON_OUTBOUND='echo "outbound $VASK_LEVEL" >>"$RECORD"' \
    ON_FAILURE='echo "failure${VASK_LEVEL:+ $VASK_LEVEL}" >>"$RECORD"' \
    timeout "${LIMIT:-60}" env "$@" sh "$loop" >"$run/out" 2>"$run/err" </dev/null
  status=$?
  set -e
}

# A protected session, then an unprotected one, then the mailer is quit.
run_loop sessions 'C:\FD' "5|2026-12-22 10:00:00|2:345/67.0|48213|PROTECT.PKT
5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
"
check "the loop ends with 0 when the mailer is quit without a session" [ "$status" -eq 0 ]
check "the toss runs after the protected session, the unprotected branch after the other, VASK not after the quit" \
  same "$run/record" "emulator SDL_AUDIODRIVER=dummy
toss 4
emulator SDL_AUDIODRIVER=dummy
unprotected 3
output kept
emulator SDL_AUDIODRIVER=dummy"
check "the loop says why it ended" holds "$run/err" "no session recorded in $c/FD"
check "VASK's console lines are shown without CR" lacks "$run/out" $'\r'
check "the protected session's console line" holds "$run/out" "2:345/67.0  password protected session"
check "the unprotected session's console line" holds "$run/out" "2:345/99.0  unprotected session"
check "the protected session's file stays in the inbound directory" [ -f "$c/INBOUND/PROTECT.PKT" ]
check "and is old after the run" holds <("$bin/vask-station" show-attributes "$c/INBOUND/PROTECT.PKT") "0x0"
check "the unprotected session's file is moved" eval '[ -f "$c/UNPROT/UNPROT.PKT" ] && [ ! -e "$c/INBOUND/UNPROT.PKT" ]'
check "the unprotected session's notice is written" \
  holds <("$bin/vask-station" show-notice "$c/NETMAIL/2.MSG") "new unprotected mail from 2:345/99.0"
tr -d '\r' <"$c/FD/VASK.LOG" >"$run/log"
check "VASK.LOG holds both sessions" [ "$(grep -c '^----------  VASK $' "$run/log")" -eq 2 ]
check "VASK.LOG: the protected session" holds "$run/log" "2:345/67.0  password protected session"
check "VASK.LOG: the unprotected session and its file" \
  eval 'holds "$run/log" "2:345/99.0  unprotected session" && holds "$run/log" "Moving UNPROT.PKT"'
check "VASKLOOP.STA holds the stamp of the last session VASK finished, readable" \
  same "$c/FD/VASKLOOP.STA" "INBOUND.HIS 2026-12-22 10:30:00 2:345/99.0 5120 bytes; OUTBOUND.HIS 2026-12-22 08:30:00 2:345/1.0 1200 bytes"
# The emulator's own lines go to its log beside VASKLOOP.STA, each start
# under a line with its time, and none among the loop's.
check "the emulator's output is in EMULATOR.LOG beside VASKLOOP.STA, each start under a line of its own" \
  eval '[ "$(grep -c "^== .*: sh $work/emulator.sh\$" "$c/FD/EMULATOR.LOG")" -eq 3 ] &&
    [ "$(grep -c "^DOSBox version" "$c/FD/EMULATOR.LOG")" -eq 3 ] && [ "$(grep -c "^ALSA lib" "$c/FD/EMULATOR.LOG")" -eq 3 ]'
check "and not among the loop's lines" eval 'lacks "$run/out" "DOSBox version" && lacks "$run/err" "ALSA lib"'

# EMULATOR_LOG names the emulator's log; empty, its lines come out with the
# loop's; an audio driver given in the environment is kept.
run_loop logged 'C:\FD' "" EMULATOR_LOG="$work/logged/dosbox.log" SDL_AUDIODRIVER=pulse
check "EMULATOR_LOG names the emulator's log" \
  eval 'holds "$run/dosbox.log" "DOSBox version" && [ ! -e "$c/FD/EMULATOR.LOG" ]'
check "SDL_AUDIODRIVER given in the environment is kept" same "$run/record" "emulator SDL_AUDIODRIVER=pulse"
run_loop passed 'C:\FD' "" EMULATOR_LOG=
check "an empty EMULATOR_LOG lets the emulator's lines come out with the loop's" \
  eval 'holds "$run/out" "DOSBox version" && holds "$run/err" "ALSA lib" && [ ! -e "$c/FD/EMULATOR.LOG" ]'
run_loop unlogged 'C:\FD' "" EMULATOR_LOG="$work/unlogged/missing/dosbox.log"
check "an emulator's log that cannot be written stops the loop with 1 before the first start, with the failure command" \
  eval '[ "$status" -eq 1 ] && same "$run/record" failure && holds "$run/err" "the emulator'\''s log $run/missing/dosbox.log cannot be written"'

# Runtime error 003, whose level is that of unprotected mail: FD is
# mistyped for VASK alone.
printf '#!/bin/sh\nFD='\''C:\\FX'\'' exec "%s" "$@"\n' "$bin/vask" >"$work/vask-fx"
chmod +x "$work/vask-fx"
run_loop error3 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
" VASK="$work/vask-fx"
check "a runtime error ends the loop with 1" [ "$status" -eq 1 ]
check "a runtime error 003 runs the failure command, never the unprotected branch" \
  same "$run/record" "emulator SDL_AUDIODRIVER=dummy
failure 3"
check "the loop names the runtime error" holds "$run/err" "VASK failed (Runtime error 003 at "
check "nothing of the session is moved or logged" \
  eval '[ -f "$c/INBOUND/UNPROT.PKT" ] && [ ! -e "$c/FD/VASK.LOG" ] && [ ! -e "$c/NETMAIL/2.MSG" ]'

# A runtime error after the remote's address, on the session's line: the
# password list is missing, and the level, 2, is that of a small session.
PREPARE='rm "$c/FD/PASSWORD.FD"' run_loop nopasswords 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
"
check "a runtime error after the session's address is a failure, never a small session" \
  eval '[ "$status" -eq 1 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
failure 2"'
check "the loop names it" holds "$run/err" "VASK failed (Runtime error 002 at "
check "VASKLOOP.STA keeps the stamp before the session" \
  same "$c/FD/VASKLOOP.STA" "INBOUND.HIS 2026-12-22 08:00:00 2:345/1.0 1200 bytes; OUTBOUND.HIS 2026-12-22 08:30:00 2:345/1.0 1200 bytes"

# Names that hold the texts the loop looks for: VASK's lines are matched
# where VASK begins them, and "Moving NAME" is no failure.
run_loop names 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|Runtime error 002.PKT/Runtime error 002 at 1.PKT/Could not move.PKT/Can't find variable FD
"
check "an unprotected session delivering names that hold VASK's failure texts is unprotected mail" \
  eval '[ "$status" -eq 0 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
unprotected 3
output kept
emulator SDL_AUDIODRIVER=dummy"'
check "its files are moved" \
  [ "$(listing "$c/UNPROT")" = "Can't find variable FD|Could not move.PKT|Runtime error 002 at 1.PKT|Runtime error 002.PKT|" ]
check "nothing is said of a failure" lacks "$run/err" "VASK failed"

# The stop file, touched during a session: that session is still handled.
run_loop stopped 'C:\FD' "5|2026-12-22 10:00:00|2:345/67.0|48213|PROTECT.PKT|stop
5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
"
check "a stop file touched during a session ends the loop with 0 after that session" \
  eval '[ "$status" -eq 0 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
toss 4"'
check "the loop names the stop file" holds "$run/err" "$run/stop exists"

# STOP_ON_FAILURE=no: after the pause VASK runs again for the failed
# session, before the emulator starts, until it finishes (here the failure
# command puts VASK.CFG back).
run_loop retried 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT|nocfg
" STOP_ON_FAILURE=no \
  ON_FAILURE='echo "failure $VASK_LEVEL" >>"$RECORD"; mv "$DRIVE_C/VASK.CFG" "$DRIVE_C/FD/VASK.CFG"'
check "a failed session is run again after the pause, before the emulator starts again" \
  eval '[ "$status" -eq 0 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
failure 98
unprotected 3
output kept
emulator SDL_AUDIODRIVER=dummy"'
check "and its file is moved" eval '[ -f "$c/UNPROT/UNPROT.PKT" ] && [ ! -e "$c/INBOUND/UNPROT.PKT" ]'

# A failure that stays: VASK runs 1 + MAX_RETRIES times, then the loop
# stops, the emulator never started again.
run_loop unmended 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT|nocfg
" STOP_ON_FAILURE=no MAX_RETRIES=2
check "a session that keeps failing is run 1 + MAX_RETRIES times, then the loop stops with 1" \
  eval '[ "$status" -eq 1 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
failure 98
failure 98
failure 98"'
check "it says so" holds "$run/err" "VASK has failed 3 times in a row for this session: stopping, the emulator not started"
check "the session's file stays in the inbound directory" [ -f "$c/INBOUND/UNPROT.PKT" ]

# VASKLOOP.STA that a run turns into a folder: the loop stops with a line
# that says so, after one run of VASK, with the failure command.
printf '#!/bin/sh\nrm -f "$MAILER_DIR/VASKLOOP.STA" && mkdir "$MAILER_DIR/VASKLOOP.STA"\nexec "%s" "$@"\n' "$bin/vask" \
  >"$work/vask-statedir"
chmod +x "$work/vask-statedir"
run_loop becomesdir 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
" VASK="$work/vask-statedir"
check "VASKLOOP.STA turned into a folder: VASK runs once, the loop stops with 1, the failure command its only one" \
  eval '[ "$status" -eq 1 ] && same "$run/record" "emulator SDL_AUDIODRIVER=dummy
failure 3" && [ "$(grep -c "^VASK 2.01" "$run/out")" -eq 1 ]'
check "it says the state does not read back" \
  holds "$run/err" "$c/FD/VASKLOOP.STA does not read back as the stamp just written there"

# Whatever makes the history disagree with the state, VASK runs a few times
# at most without the emulator: here each run of VASK is followed by a new
# record that no mailer wrote.
cat >"$work/vask-runaway" <<EOF
#!/bin/sh
"$bin/vask" "\$@"
level=\$?
runs=\$(( \$(cat "$work/runaway/runs" 2>/dev/null || echo 0) + 1 ))
echo \$runs >"$work/runaway/runs"
"$bin/vask-station" history "\$MAILER_DIR/INBOUND.HIS" --append "2026-12-22 11:00:0\$runs" 2:345/98.0 5000
exit \$level
EOF
chmod +x "$work/vask-runaway"
run_loop runaway 'C:\FD' "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
" VASK="$work/vask-runaway" MAX_RETRIES=2
check "VASK runs 1 + MAX_RETRIES times in a row at most without the emulator, then the loop stops with 1" \
  eval '[ "$status" -eq 1 ] && [ "$(grep -c "^VASK 2.01" "$run/out")" -eq 3 ] && [ "$(tail -n 1 "$run/record")" = failure ]'
check "it says so" holds "$run/err" "VASK has run 3 times in a row without the emulator in between"

# A count that is not a number stops the loop before the first start: the
# bound on VASK's runs would not hold.
run_loop notanumber 'C:\FD' "" MAX_RETRIES=three
check "MAX_RETRIES that is not a number stops the loop with 1 before the first start, with the failure command" \
  eval '[ "$status" -eq 1 ] && same "$run/record" failure && holds "$run/err" "MAX_RETRIES is not a number (three)"'

# The loops' history cases: what the mailer did to its history and its
# inbound directory in each start of the emulator, and what the loop makes
# of it. One row each:
#   history_case NAME STATUS RUNS RECORD INBOUND SAID QUEUE [VARIABLE=VALUE...]
# STATUS is the loop's, RUNS the runs of VASK; RECORD what ran, one entry
# for each line of the record ("emulator" for a start; "failure" is
# ON_FAILURE, with VASK's level when VASK ran); INBOUND the files left in
# the inbound directory (* for a new one); SAID a line the loop says. Set
# PREPARE to change the station before the loop starts; a VARIABLE=VALUE
# goes to the loop's environment.
history_case() {
  local name=$1 want_status=$2 want_runs=$3 want_record=$4 want_inbound=$5 said=$6 queue=$7 record inbound f
  shift 7
  run_loop "$name" 'C:\FD' "$queue" "$@"
  record=$(sed 's/^emulator SDL_AUDIODRIVER=dummy$/emulator/' "$run/record" | paste -sd, - | sed 's/,/, /g')
  inbound=
  for f in "$c"/INBOUND/*; do
    [ -e "$f" ] || continue
    inbound="$inbound${inbound:+ }${f##*/}"
    [ "$("$bin/vask-station" show-attributes "$f" | awk '{ print $NF }')" = 0x0 ] || inbound="$inbound*"
  done
  check "$name: the loop ends with $want_status, after $want_runs run(s) of VASK, and runs: $want_record" \
    eval '[ "$status" -eq "$want_status" ] && [ "$(grep -c "^VASK 2.01" "$run/out")" -eq "$want_runs" ] &&
      [ "$record" = "$want_record" ] || { echo "  ended with $status after $(grep -c "^VASK 2.01" "$run/out") run(s), ran: $record"; false; }'
  check "$name: the inbound directory holds ${want_inbound:-nothing}" \
    eval '[ "$inbound" = "$want_inbound" ] || { echo "  it holds: $inbound"; false; }'
  check "$name: the loop says \"$said\"" \
    eval 'holds "$run/err" "$said" || { sed "s/^/    /" "$run/err"; false; }'
}
state_now='FD="C:\\FD" VASK_DRIVE_C=$c "$bin/vask-station" session-stamp >"$c/FD/VASKLOOP.STA"'
unjudged='"$bin/vask-station" history "$c/FD/INBOUND.HIS" --append "2026-12-22 09:30:00" 2:345/99.0 5120 &&
  "$bin/vask-station" file "$c/INBOUND/EARLIER.PKT" --text "an unprotected session VASK never judged"'

# Two sessions in one start, or an inbound and an outbound one: one run of
# VASK would judge only the last, so the loop holds them all.
history_case twosessions 1 0 "emulator, failure" "PROTECT.PKT* UNPROT.PKT*" \
  "more than one session in $work/twosessions/c/FD since VASK last finished one (" \
  "5|2026-12-22 10:00:00|2:345/99.0|5120|UNPROT.PKT
+|2026-12-22 10:30:00|2:345/67.0|48213|PROTECT.PKT
"
history_case inandout 1 0 "emulator, failure" "UNPROT.PKT*" \
  "holding them all, VASK not run, nothing tossed" \
  "5|2026-12-22 10:00:00|2:345/99.0|5120|UNPROT.PKT
+|2026-12-22 10:30:00|2:345/1.0|1200||out
"
# A record cut short, then a whole one behind it: VASK would read the
# last record from two halves. Cut short alone: the next session would be.
history_case cutthenwhole 1 0 "emulator, failure" "UNPROT.PKT*" \
  "cannot tell from $work/cutthenwhole/c/FD and $work/cutthenwhole/c/FD/VASKLOOP.STA whether a session is unfinished" \
  "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT|cut
"
check "cutthenwhole: session-stamp says the history holds a record cut short" \
  holds "$run/err" "INBOUND.HIS is 250 bytes, no multiple of 102 (a record cut short)"
history_case cutshort 1 0 "emulator, failure" "" "INBOUND.HIS is 148 bytes, no multiple of 102" "20|||||cut
"
# What a mailer may do to its history without a session: an event exit
# that trims INBOUND.HIS to its last record, one that empties both history
# files, and the quit. None is a session: ON_NO_SESSION runs with the
# mailer's level, VASK does not, and the quit's failing ON_NO_SESSION ends
# the loop with 1, no failure. Started again on the emptied history, the
# loop starts the emulator.
history_case trimmedandemptied 1 1 \
  "emulator, unprotected 3, output kept, emulator, no session 20 [], emulator, no session 30 [], emulator, no session 100 []" "" \
  "no session recorded in $work/trimmedandemptied/c/FD, and ON_NO_SESSION failed (mailer level 100): stopping with 1, VASK not run" \
  "5|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT
20|||||trim
30|||||empty
100
" ON_NO_SESSION='echo "no session $MAILER_LEVEL [$VASK_LEVEL]" >>"$RECORD"; [ "$MAILER_LEVEL" != 100 ]'
check "trimmedandemptied: one notice, one session in the log, no runtime error" \
  eval '[ "$(listing "$c/NETMAIL")" = "1.MSG|2.MSG|" ] && [ "$(tr -d "\r" <"$c/FD/VASK.LOG" | grep -c "^----------  VASK $")" -eq 1 ] &&
    lacks "$run/out" "Runtime error"'
PREPARE="$state_now"' && : >"$c/FD/INBOUND.HIS" && : >"$c/FD/OUTBOUND.HIS"' \
  history_case emptied 0 0 "emulator" "" "no session recorded in $work/emptied/c/FD: stopping, VASK not run" ""
# The first start, without VASKLOOP.STA: with new files in the inbound
# directory, VASK runs for the last session first; without, the station is
# settled.
PREPARE="$unjudged" history_case firstwithnewfiles 0 2 \
  "unprotected 3, output kept, emulator, toss 4, emulator" "PROTECT.PKT" \
  "no $work/firstwithnewfiles/c/FD/VASKLOOP.STA yet, and the inbound directory holds new files VASK may not have judged: running VASK for the last session first, before the emulator starts (vask-station check foresees: level 3 unprotected: 2:345/99.0 is not on the twit list, sent 5,120 bytes, and has no password entry)" \
  "5|2026-12-22 10:30:00|2:345/67.0|48213|PROTECT.PKT
"
check "firstwithnewfiles: the unjudged session's file is moved, with its notice" \
  eval '[ "$(listing "$c/UNPROT")" = "EARLIER.PKT|" ] && holds <("$bin/vask-station" show-notice "$c/NETMAIL/2.MSG") "from 2:345/99.0"'
history_case firstsettled 0 1 "emulator, toss 4, emulator" "PROTECT.PKT" \
  "no $work/firstsettled/c/FD/VASKLOOP.STA yet, and no new file in the inbound directory: the station is taken as settled (the history's present stamp written there, VASK not run)" \
  "5|2026-12-22 10:30:00|2:345/67.0|48213|PROTECT.PKT
"
# A station the loop cannot read stops it before the emulator starts, with
# the failure command: a mistyped or an empty FD, a VASKLOOP.STA that is a
# folder or an older loop's (a checksum of the history files).
history_case mistyped 1 0 "failure" "" "cannot read the history in $work/mistyped/c/FD" "" FD='C:\FX'
check "mistyped: session-stamp names the file it cannot read" holds "$run/err" "cannot read C:\\FX\\INBOUND.HIS"
history_case emptyfd 1 0 "failure" "" "FD is not set" "" FD=
PREPARE='mkdir "$c/FD/VASKLOOP.STA"' history_case statedir 1 0 "failure" "" \
  "cannot read the recorded stamp in $work/statedir/c/FD/VASKLOOP.STA" ""
PREPARE='echo "3197925395 204" >"$c/FD/VASKLOOP.STA"' history_case oldstate 1 0 "failure" "" \
  "holds no stamp this command wrote" ""
PREPARE='mkfifo "$c/FD/VASKLOOP.STA"' LIMIT=20 history_case statefifo 1 0 "failure" "" \
  "cannot read the recorded stamp in $work/statefifo/c/FD/VASKLOOP.STA: no plain file (a pipe or a device)" ""

# An emulator that cannot start: VASK is not run, the status is passed on,
# the failure command runs.
run_loop broken 'C:\FD' "" EMULATOR='echo cannot start; exit 3'
check "an emulator that fails ends the loop with its status, VASK not run, the failure command run" \
  eval '[ "$status" -eq 3 ] && holds "$run/err" "status 3" && lacks "$run/out" "VASK 2.01" && same "$run/record" failure'
check "the loop names the emulator's log" \
  eval 'holds "$run/err" "(its output is in $c/FD/EMULATOR.LOG)" && holds "$c/FD/EMULATOR.LOG" "cannot start"'

# A stop of session-loop.service: systemd sends SIGTERM to the loop and the
# emulator at once (KillMode=control-group). The emulator quits, and the
# loop ends with 143, which the unit takes for success, without the failure
# command. The unit beside the loop is one systemd reads without a word.
run=$work/stopped-by-systemd
c=$run/c
mkdir -p "$run"
make_station "$c"
cat >"$run/emulator.sh" <<EOF
echo emulator >>"$run/record"
trap 'echo "emulator ended by SIGTERM" >>"$run/record"; exit 0' TERM
sleep 30 &
wait
EOF
set +e
setsid env EMULATOR="sh $run/emulator.sh" VASK="$bin/vask" VASK_STATION="$bin/vask-station" FD='C:\FD' \
  VASK_DRIVE_C="$c" MAILER_DIR="$c/FD" STOP_FILE="$run/stop" ON_FAILURE='echo failure >>"$RUN/record"' RUN="$run" \
  sh "$loop" >"$run/out" 2>"$run/err" </dev/null &
loop_pid=$!
for _ in $(seq 100); do grep -q emulator "$run/record" 2>/dev/null && break; sleep 0.05; done
kill -TERM -- "-$loop_pid"
wait "$loop_pid"
status=$?
set -e
check "a stop of the unit (SIGTERM to the loop and the emulator) ends the loop with 143, without the failure command" \
  eval '[ "$status" -eq 143 ] && same "$run/record" "emulator
emulator ended by SIGTERM"'
unit=$(dirname "$loop")/session-loop.service
check "session-loop.service lies beside the loop" [ -f "$unit" ]
if command -v systemd-analyze >/dev/null; then
  check "systemd reads session-loop.service without a word; it stops the loop as above, and takes 143 for success" \
    eval '[ -z "$(systemd-analyze verify "$unit" 2>&1)" ] && grep -qx "KillMode=control-group" "$unit" &&
      grep -qx "SuccessExitStatus=143" "$unit"'
fi

# Every batch file the project ships keeps CR LF line ends: those beside
# the loop (in the source tree, or as installed), and in a git checkout
# every one the repository holds, as committed: cmd finds the labels that
# goto and call name by seeking in the file, and misses some in a file
# whose lines end with LF alone. The repository keeps the bytes as
# committed (no line end conversion), whatever core.autocrlf says.
crlf_only() {  # every line ends with CR LF, the last one too, and no CR stands alone
  [ -s "$1" ] && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] &&
    ! LC_ALL=C grep -q $'[^\r]$\|^$' "$1" && [ "$(LC_ALL=C tr -cd '\r' <"$1" | wc -c)" -eq "$(wc -l <"$1")" ]
}
examples=$(dirname "$loop")
check "session-loop.cmd lies beside the loop" [ -f "$examples/session-loop.cmd" ]
while IFS= read -r file; do
  check "${file#"$examples"/} ends every line with CR LF" crlf_only "$file"
done < <(find "$examples" -maxdepth 1 -type f \( -iname '*.cmd' -o -iname '*.bat' \) | LC_ALL=C sort)
if top=$(git -C "$examples" rev-parse --show-toplevel 2>/dev/null) && git -C "$top" ls-files --error-unmatch -- "$loop" >/dev/null 2>&1; then
  while IFS= read -r file; do
    check "$file ends every line with CR LF" crlf_only "$top/$file"
    check "$file is kept as committed, its line ends never converted (-text)" \
      [ "$(git -C "$top" check-attr text -- "$file" | sed 's/.*: //')" = unset ]
    check "$file holds CR LF in the repository too" \
      eval '[ "$(git -C "$top" ls-files --eol -- "$file" | cut -c1-7)" = "i/crlf " ]'
  done < <(git -C "$top" ls-files -- '*.[cC][mM][dD]' '*.[bB][aA][tT]')
fi

finish "session loop"
