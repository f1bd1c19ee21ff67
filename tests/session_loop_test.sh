#!/usr/bin/env bash
# The session loop for a mailer in a DOS emulator, end to end: a stand-in
# for the emulator plays the mailer (it appends the session's record to
# INBOUND.HIS and drops the session's file into the inbound directory, then
# exits), and the loop runs VASK after each session and branches on it.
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
same() { [ "$(cat "$1")" = "$2" ]; }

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
# queue, "date time address bytes file [stop|nocfg]", as the session the
# mailer held; with an empty queue the mailer is quit without a session.
# "stop" touches the stop file during the session; "nocfg" takes VASK.CFG
# away (to C:\VASK.CFG).
cat >"$work/emulator.sh" <<'EOF'
#!/bin/sh
echo emulator >>"$RECORD"
line=$(head -n 1 "$QUEUE")
[ -n "$line" ] || exit 0
sed -i 1d "$QUEUE"
set -- $line
"$STATION_TOOL" history "$DRIVE_C/FD/INBOUND.HIS" --append "$1 $2" "$3" "$4"
"$STATION_TOOL" file "$DRIVE_C/INBOUND/$5" --text "received at $2 from $3"
if [ "${6:-}" = stop ]; then touch "$STOP_FILE"; fi
if [ "${6:-}" = nocfg ]; then mv "$DRIVE_C/FD/VASK.CFG" "$DRIVE_C/VASK.CFG"; fi
# An emulator takes its time to end; VASK leaves a file written within the
# present tick of the file system's clock new, and this one would end at once.
sleep 0.02
exit 0
EOF

# Runs the loop on a new station in $work/NAME with the queue given, FD as
# given and further variables as NAME=VALUE arguments; sets $run to that
# folder and $status to the loop's status. MAX_SESSIONS bounds a loop that
# would not end by itself.
run_loop() {
  local name=$1 fd=$2 queue=$3
  shift 3
  run=$work/$name
  mkdir -p "$run"
  make_station "$run/c"
  printf '%s' "$queue" >"$run/queue"
  : >"$run/record"
  set +e
  RECORD=$run/record QUEUE=$run/queue STATION_TOOL=$bin/vask-station DRIVE_C=$run/c \
    EMULATOR="sh $work/emulator.sh" VASK="$bin/vask" FD="$fd" VASK_DRIVE_C="$run/c" \
    MAILER_DIR="$run/c/FD" STOP_FILE="$run/stop" MAX_SESSIONS=5 \
    TOSS='echo "toss $VASK_LEVEL" >>"$RECORD"' \
    ON_UNPROTECTED='echo "unprotected $VASK_LEVEL" >>"$RECORD"; grep -q "unprotected session" "$VASK_OUTPUT" && echo "output kept" >>"$RECORD"' \
    ON_SMALL='echo "small $VASK_LEVEL" >>"$RECORD"' \
    ON_TWIT='echo "twit $VASK_LEVEL" >>"$RECORD"' \
    ON_OUTBOUND='echo "outbound $VASK_LEVEL" >>"$RECORD"' \
    ON_FAILURE='echo "failure $VASK_LEVEL" >>"$RECORD"' \
    env "$@" sh "$loop" >"$run/out" 2>"$run/err" </dev/null
  status=$?
  set -e
}

# A protected session, then an unprotected one, then the mailer is quit.
run_loop sessions 'C:\FD' "2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT
2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
"
c=$run/c
check "the loop ends with 0 when the mailer is quit without a session" [ "$status" -eq 0 ]
check "the toss runs after the protected session, the unprotected branch after the other, VASK not after the quit" \
  same "$run/record" "emulator
toss 4
emulator
unprotected 3
output kept
emulator"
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

# A mistyped FD: runtime error 003, whose level is that of unprotected mail.
run_loop mistyped 'C:\FX' "2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
"
c=$run/c
check "a runtime error ends the loop with 1" [ "$status" -eq 1 ]
check "a runtime error 003 runs the failure command, never the unprotected branch" \
  same "$run/record" "emulator
failure 3"
check "the loop names the runtime error" holds "$run/err" "Runtime error 003"
check "nothing of the session is moved or logged" \
  eval '[ -f "$c/INBOUND/UNPROT.PKT" ] && [ ! -e "$c/FD/VASK.LOG" ] && [ ! -e "$c/NETMAIL/2.MSG" ]'

# The stop file, touched during a session: that session is still handled.
run_loop stopped 'C:\FD' "2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT stop
2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
"
check "a stop file touched during a session ends the loop with 0 after that session" \
  eval '[ "$status" -eq 0 ] && same "$run/record" "emulator
toss 4"'
check "the loop names the stop file" holds "$run/err" "$run/stop exists"

# STOP_ON_FAILURE=no: after the pause VASK runs again for the failed
# session, before the emulator starts, until it finishes (here the failure
# command puts VASK.CFG back).
run_loop retried 'C:\FD' "2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT nocfg
" STOP_ON_FAILURE=no PAUSE=0 \
  ON_FAILURE='echo "failure $VASK_LEVEL" >>"$RECORD"; mv "$DRIVE_C/VASK.CFG" "$DRIVE_C/FD/VASK.CFG"'
c=$run/c
check "a failed session is run again after the pause, before the emulator starts again" \
  eval '[ "$status" -eq 0 ] && same "$run/record" "emulator
failure 98
unprotected 3
output kept
emulator"'
check "and its file is moved" eval '[ -f "$c/UNPROT/UNPROT.PKT" ] && [ ! -e "$c/INBOUND/UNPROT.PKT" ]'

# An emulator that cannot start: VASK is not run, the status is passed on.
run=$work/broken
mkdir -p "$run"
make_station "$run/c"
set +e
EMULATOR='exit 3' VASK="$bin/vask" FD='C:\FD' VASK_DRIVE_C="$run/c" MAILER_DIR="$run/c/FD" \
  STOP_FILE="$run/stop" sh "$loop" >"$run/out" 2>"$run/err" </dev/null
status=$?
set -e
check "an emulator that fails ends the loop with its status, VASK not run" \
  eval '[ "$status" -eq 3 ] && holds "$run/err" "status 3" && lacks "$run/out" "VASK 2.01"'

finish "session loop"
