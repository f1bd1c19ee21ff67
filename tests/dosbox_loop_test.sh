#!/usr/bin/env bash
# The session loop with a real DOSBox, headless, and the shipped
# dosbox.conf: the mailer is a stand-in made of DOS batch files and tiny
# .COM programs. Each start it takes the next step of a queue on drive C:
# (a session: the session's 102-byte record appended to INBOUND.HIS with
# COPY /B, the session's files copied into the inbound directory; or only an
# exit, as for an event or a quit, with history files of the step's own
# copied over the mailer's, as a mailer that trims or empties them) and
# exits with the step's errorlevel through a five-byte .COM program. The loop runs VASK on the host after
# each session and branches on it.
#
#   bash tests/dosbox_loop_test.sh SESSION_LOOP_SCRIPT DOSBOX_CONF BIN_DIR
# BIN_DIR holds vask and vask-station. Exits with 77 (skipped) only when
# dosbox is missing or cannot start at all.
set -euo pipefail
loop=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
conf_example=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
bin=$(cd "$3" && pwd)
work=$(mktemp -d /tmp/vt-dosbox-XXXXXX)
trap 'rm -rf "$work"' EXIT

# DOSBox without a display, and with a home of its own, so that it never
# reads or writes the user's ~/.dosbox. The loop itself keeps DOSBox from
# the sound device; the probe below runs DOSBox alone.
export HOME=$work/home SDL_VIDEODRIVER=dummy
unset SDL_AUDIODRIVER
mkdir -p "$HOME"

. "$(dirname "$0")/support/checks.sh"
holds() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
same() { [ "$(tr -d '\r' <"$1")" = "$2" ] || { echo "  $1 holds:"; tr -d '\r' <"$1" | sed 's/^/    /'; return 1; }; }
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
attributes() { "$bin/vask-station" show-attributes "$1" | awk '{ print $NF }'; }

if ! command -v dosbox >/dev/null; then
  echo "SKIPPED: dosbox is not installed (apt-get install dosbox, or run tools/test.sh as root)"
  exit 77
fi
printf '[autoexec]\nexit\n' >"$work/probe.conf"
start=$(date +%s%N)
if ! SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$work/probe.conf" >"$work/probe.out" 2>&1; then
  sed 's/^/  /' "$work/probe.out"
  echo "SKIPPED: dosbox cannot start here, even headless"
  exit 77
fi
echo "one start of dosbox: $((($(date +%s%N) - start) / 1000000)) ms"

# A station as a mailer in DOSBox keeps it: drive C: is its folder, and
# SETUP.FD and VASK.CFG name DOS paths. The last session was outbound; the
# password list protects 2:345/67 only. C:\FD\MAILER.BAT is the mailer:
# it notes its start in C:\RECORD (as the loop's commands do theirs) and
# takes the first step left in C:\QUEUE.
make_station() {
  local c=$1 s=$bin/vask-station n
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT,TOSSED,QUEUE}
  "$s" setup "$c/FD/SETUP.FD" --netmail 'C:\NETMAIL\' --inbound 'C:\INBOUND\' --address 2:345/6 --sysop "Joe Sysop"
  "$s" config "$c/FD/VASK.CFG" 'C:\UNPROT' 'C:\TWIT' 2:345/666
  "$s" history "$c/FD/INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  "$s" history "$c/FD/OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  "$s" password "$c/FD/PASSWORD.FD" 2:345/67.0 SECRET 1
  "$s" file "$c/NETMAIL/1.MSG" --text "an older message"
  : >"$c/RECORD"
  {
    printf '@ECHO OFF\r\nECHO emulator>>C:\\RECORD\r\n'
    for n in 1 2 3 4 5 6 7 8 9; do printf 'IF EXIST C:\\QUEUE\\%s\\STEP GOTO S%s\r\n' $n $n; done
    printf 'GOTO END\r\n'
    for n in 1 2 3 4 5 6 7 8 9; do printf ':S%s\r\nSET S=C:\\QUEUE\\%s\r\nGOTO STEP\r\n' $n $n; done
    # DOSBox's COPY /B A+B A empties A before it reads it: the record is
    # appended through a new file.
    printf '%s\r\n' ':STEP' 'DEL %S%\STEP' 'IF NOT EXIST %S%\SESSION.REC GOTO LEVEL' \
      'COPY /B C:\FD\INBOUND.HIS+%S%\SESSION.REC C:\FD\INBOUND.NEW' 'DEL C:\FD\INBOUND.HIS' \
      'REN C:\FD\INBOUND.NEW INBOUND.HIS' 'COPY %S%\IN\*.* C:\INBOUND' ':LEVEL' \
      'IF EXIST %S%\HIS\INBOUND.HIS COPY %S%\HIS\INBOUND.HIS C:\FD\INBOUND.HIS' \
      'IF EXIST %S%\HIS\OUTBOUND.HIS COPY %S%\HIS\OUTBOUND.HIS C:\FD\OUTBOUND.HIS' '%S%\LEVEL' ':END'
  } >"$c/FD/MAILER.BAT"
  # The tosser, started by TOSS in a DOSBox of its own: it takes the
  # packets of the inbound directory.
  printf '%s\r\n' '@ECHO OFF' 'ECHO tosser>>C:\RECORD' 'COPY C:\INBOUND\*.PKT C:\TOSSED' 'DEL C:\INBOUND\*.PKT' \
    >"$c/FD/TOSS.BAT"
  # The shipped configuration with drive C: mounted on the station, and
  # the tosser's made from it as the example says.
  sed "s|^mount c /home/sysop/dos/c\$|mount c $c|" "$conf_example" >"$c/../dosbox.conf"
  grep -q "^mount c $c\$" "$c/../dosbox.conf" || { echo "dosbox.conf has no mount line for C:"; exit 1; }
  sed 's|^call C:\\FD\\MAILER.BAT$|call C:\\FD\\TOSS.BAT|; /MAILERLEVEL/d' "$c/../dosbox.conf" >"$c/../toss.conf"
  grep -q '^call C:\\FD\\TOSS.BAT$' "$c/../toss.conf" || { echo "dosbox.conf has no mailer line to replace"; exit 1; }
}

# step C N LEVEL [DATE TIME ADDRESS BYTES FILE]: the mailer's Nth start
# ends with errorlevel LEVEL, after a session when one is given.
step() {
  local dir=$1/QUEUE/$2 level=$3
  mkdir -p "$dir/IN"
  : >"$dir/STEP"
  # MOV AX,4C00h+LEVEL; INT 21h: ends the program with that errorlevel.
  printf "\\270\\$(printf '%03o' "$level")\\114\\315\\041" >"$dir/LEVEL.COM"
  [ $# -gt 3 ] || return 0
  "$bin/vask-station" history "$dir/SESSION.REC" "$4 $5" "$6" "$7"
  "$bin/vask-station" file "$dir/IN/$8" --text "received at $5 from $6"
}

# Runs the loop on the station in $work/NAME with the real DOSBox and the
# commands given as NAME=VALUE arguments besides the defaults below; sets
# $status. Every run is bounded: a DOSBox that waits at its prompt fails the
# run instead of hanging the test.
run_loop() {
  local name=$1
  shift
  local limit=${LIMIT:-120}
  run=$work/$name
  c=$run/c
  set +e
  timeout "$limit" env RUN="$run" RECORD="$c/RECORD" \
    EMULATOR="dosbox -conf $run/dosbox.conf" VASK="$bin/vask" VASK_STATION="$bin/vask-station" FD='C:\FD' \
    VASK_DRIVE_C="$c" MAILER_DIR="$c/FD" STOP_FILE="$run/stop" MAX_SESSIONS=8 \
    TOSS='echo "toss level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    ON_UNPROTECTED='echo "unprotected level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    ON_SMALL='echo "small level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    ON_TWIT='echo "twit level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    ON_OUTBOUND='echo "outbound level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    ON_FAILURE='echo "failure level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"' \
    "$@" sh "$loop" >>"$run/out" 2>>"$run/err" </dev/null
  status=$?
  set -e
}
new_station() {
  run=$work/$1
  c=$run/c
  mkdir -p "$run"
  make_station "$c"
}

# A protected, an unprotected, a twit and a too-small session in a row, an
# event exit and the mailer quit. The tosser runs in a DOSBox of its own;
# the event exit goes on to the next start, the quit ends the loop.
new_station sessions
step "$c" 1 5 2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT
step "$c" 2 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
step "$c" 3 5 2026-12-22 11:00:00 2:345/666.0 3000 TWIT.PKT
step "$c" 4 5 2026-12-22 11:30:00 2:345/98.0 50 SMALL.PKT
step "$c" 5 20
step "$c" 6 100
run_loop sessions \
  TOSS='echo "toss level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"; dosbox -conf "$RUN/toss.conf" >/dev/null 2>&1' \
  ON_NO_SESSION='echo "no session level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"; [ "$MAILER_LEVEL" != 100 ]'
check "the loop ends with 1 when ON_NO_SESSION fails after the quit" [ "$status" -eq 1 ]
check "each outcome's command runs after its session, with VASK's level and the mailer's; the event exit goes on" \
  same "$c/RECORD" "emulator
toss level=4 mailer=5
tosser
emulator
unprotected level=3 mailer=5
emulator
twit level=1 mailer=5
emulator
small level=2 mailer=5
emulator
no session level= mailer=20
emulator
no session level= mailer=100"
check "the first start says the station is taken as settled" \
  holds "$run/err" "session-loop: no $c/FD/VASKLOOP.STA yet, and no new file in the inbound directory: the station is taken as settled (the history's present stamp written there, VASK not run)"
check "the loop says why it ended" \
  holds "$run/err" "no session recorded in $c/FD, and ON_NO_SESSION failed (mailer level 100): stopping with 1, VASK not run"
check "VASK's console lines are shown" \
  eval 'holds "$run/out" "2:345/67.0  password protected session" && holds "$run/out" "2:345/98.0 only 50 bytes received, could not be mail"'
check "without CR" lacks "$run/out" $'\r'
check "the files end up where each outcome puts them, the tosser's in C:\\TOSSED" \
  [ "$(listing "$c/INBOUND")|$(listing "$c/UNPROT")|$(listing "$c/TWIT")|$(listing "$c/TOSSED")|$(listing "$c/NETMAIL")" = \
    "SMALL.PKT |UNPROT.PKT |TWIT.PKT |PROTECT.PKT |1.MSG 2.MSG " ]
check "the small session's file is old after its run" [ "$(attributes "$c/INBOUND/SMALL.PKT")" = 0x0 ]
check "the unprotected session's notice" \
  holds <("$bin/vask-station" show-notice "$c/NETMAIL/2.MSG") "new unprotected mail from 2:345/99.0"
check "COPY /B appended each session's record to INBOUND.HIS, byte for byte" \
  eval '[ "$(stat -c %s "$c/FD/INBOUND.HIS")" -eq 510 ] && tail -c 102 "$c/FD/INBOUND.HIS" | cmp -s - "$c/QUEUE/4/SESSION.REC"'
tr -d '\r' <"$c/FD/VASK.LOG" >"$run/log"
check "VASK.LOG holds the four sessions" [ "$(grep -c '^----------  VASK $' "$run/log")" -eq 4 ]
check "the mailer's level file holds the quit's level, with CR LF" [ "$(od -An -c "$c/FD/MAILER.LVL" | tr -d ' ')" = '100\r\n' ]
check "VASKLOOP.STA holds the stamp of the last session VASK finished" \
  same "$c/FD/VASKLOOP.STA" "INBOUND.HIS 2026-12-22 11:30:00 2:345/98.0 50 bytes; OUTBOUND.HIS 2026-12-22 08:30:00 2:345/1.0 1200 bytes"
check "DOSBox's own lines are in EMULATOR.LOG, one start line for each of the six starts" \
  eval '[ "$(grep -c "^== .*: dosbox -conf $run/dosbox.conf\$" "$c/FD/EMULATOR.LOG")" -eq 6 ] &&
    [ "$(grep -c "^DOSBox version" "$c/FD/EMULATOR.LOG")" -eq 6 ]'
check "none among the loop's" eval 'lacks "$run/out" "DOSBox version" && lacks "$run/err" "DOSBox version"'
check "no ALSA errors, the loop keeping DOSBox from the sound device" \
  eval 'lacks "$c/FD/EMULATOR.LOG" "ALSA lib" && lacks "$run/err" "ALSA lib"'

# A mailer that trims or empties its history without a session: a session,
# an event exit that trims INBOUND.HIS to its last record (copied over it
# by the mailer's batch), one that empties both history files, and the
# quit. Neither event is a session: VASK runs once, ON_NO_SESSION after
# each exit; the loop started again on the emptied history starts DOSBox.
new_station histories
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
step "$c" 2 20
mkdir "$c/QUEUE/2/HIS"
cp "$c/QUEUE/1/SESSION.REC" "$c/QUEUE/2/HIS/INBOUND.HIS"
step "$c" 3 30
mkdir "$c/QUEUE/3/HIS"
: >"$c/QUEUE/3/HIS/INBOUND.HIS"
: >"$c/QUEUE/3/HIS/OUTBOUND.HIS"
step "$c" 4 100
run_loop histories \
  ON_NO_SESSION='echo "no session level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"; [ "$MAILER_LEVEL" != 100 ]'
check "a trimmed and an emptied history are no session: ON_NO_SESSION runs after each, VASK once" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
unprotected level=3 mailer=5
emulator
no session level= mailer=20
emulator
no session level= mailer=30
emulator
no session level= mailer=100"'
check "the mailer trimmed INBOUND.HIS, then emptied both history files" \
  eval '[ ! -s "$c/FD/INBOUND.HIS" ] && [ -e "$c/FD/INBOUND.HIS" ] && [ ! -s "$c/FD/OUTBOUND.HIS" ] && [ -e "$c/FD/OUTBOUND.HIS" ]'
check "one notice, one session in VASK.LOG, no runtime error" \
  eval '[ "$(listing "$c/NETMAIL")" = "1.MSG 2.MSG " ] && [ "$(tr -d "\r" <"$c/FD/VASK.LOG" | grep -c "^----------  VASK \$")" -eq 1 ] &&
    lacks "$run/out" "Runtime error"'
step "$c" 5 100
run_loop histories
check "started again on the emptied history, the loop starts DOSBox, VASK not run" \
  eval '[ "$status" -eq 0 ] && [ "$(tail -n 1 "$c/RECORD" | tr -d "\r")" = emulator ] && [ "$(grep -c "^VASK 2.01" "$run/out")" -eq 1 ]'

# A restart after a failed run: session 5 (unprotected) arrives while
# VASK.CFG is missing, and the loop stops. With VASK.CFG back, the loop
# started again runs VASK for session 5 before it starts the emulator, so
# that session 6 (protected) finds only its own file in the inbound
# directory, and the toss takes nothing of session 5.
new_station restart
mv "$c/FD/VASK.CFG" "$run/VASK.CFG"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT5.PKT
run_loop restart
check "a failed run stops the loop with 1" [ "$status" -eq 1 ]
check "it says what failed" holds "$run/err" "VASK failed (VASK.CFG cannot be opened); nothing of the session is tossed"
check "the failed session's file stays in the inbound directory, new" \
  eval '[ "$(listing "$c/INBOUND")" = "UNPROT5.PKT " ] && [ "$(attributes "$c/INBOUND/UNPROT5.PKT")" != 0x0 ]'
mv "$run/VASK.CFG" "$c/FD/VASK.CFG"
step "$c" 2 5 2026-12-22 11:00:00 2:345/67.0 48213 PROTECT6.PKT
run_loop restart TOSS='echo "toss level=$VASK_LEVEL mailer=$MAILER_LEVEL" >>"$RECORD"; ls "$RUN/c/INBOUND" >>"$RECORD"'
check "the restarted loop ends when the mailer is quit" [ "$status" -eq 0 ]
check "session 5 is handled before the emulator starts, and the toss sees only session 6's file" \
  same "$c/RECORD" "emulator
failure level=98 mailer=5
unprotected level=3 mailer=
emulator
toss level=4 mailer=5
PROTECT6.PKT
emulator"
check "the loop says why it runs VASK first" \
  holds "$run/err" "the history in $c/FD ends with a session VASK has not finished: running VASK for it before the emulator starts"
check "session 5's file is moved with its notice, session 6's stays" \
  eval '[ "$(listing "$c/UNPROT")|$(listing "$c/INBOUND")" = "UNPROT5.PKT |PROTECT6.PKT " ] &&
    holds <("$bin/vask-station" show-notice "$c/NETMAIL/2.MSG") "new unprotected mail from 2:345/99.0"'

# "Could not move" is a failure: the target directory is missing, so the
# file stays, new. The loop started again, with the directory back, runs
# VASK for that session again, and the file is moved.
new_station notmoved
rmdir "$c/UNPROT"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT7.PKT
run_loop notmoved
check "a run with \"Could not move\" stops the loop with 1, the unprotected command not run" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
failure level=3 mailer=5"'
check "it names the file" holds "$run/err" "VASK failed (UNPROT7.PKT could not be moved); nothing of the session is tossed"
check "the file stays in the inbound directory, new" \
  eval '[ "$(listing "$c/INBOUND")" = "UNPROT7.PKT " ] && [ "$(attributes "$c/INBOUND/UNPROT7.PKT")" != 0x0 ]'
mkdir "$c/UNPROT"
run_loop notmoved
check "the restarted loop runs VASK for the session again, then the emulator" \
  eval '[ "$status" -eq 0 ] && same "$c/RECORD" "emulator
failure level=3 mailer=5
unprotected level=3 mailer=
emulator"'
check "and the file is moved" [ "$(listing "$c/UNPROT")|$(listing "$c/INBOUND")" = "UNPROT7.PKT |" ]

# Two sessions in one start of DOSBox, an unprotected one and then a
# protected one (the mailer's batch appends both records with one COPY /B):
# one run of VASK would judge the protected one alone, and the toss would
# take the unprotected session's file. The loop holds both, runs neither
# VASK nor the toss, and stops with the failure command.
new_station twosessions
step "$c" 1 5 2026-12-22 10:00:00 2:345/99.0 5120 UNPROT.PKT
"$bin/vask-station" history "$c/QUEUE/1/SESSION.REC" --append "2026-12-22 10:30:00" 2:345/67.0 48213
"$bin/vask-station" file "$c/QUEUE/1/IN/PROTECT.PKT" --text "received from 2:345/67.0"
run_loop twosessions
check "two sessions in one start: the loop stops with 1, VASK and the toss not run, the failure command run" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
failure level= mailer=5" && lacks "$run/out" "VASK 2.01"'
check "it says why" \
  holds "$run/err" "more than one session in $c/FD since VASK last finished one ($bin/vask-station session-stamp said which above): holding them all, VASK not run, nothing tossed"
check "both sessions' files stay in the inbound directory, new" \
  eval '[ "$(listing "$c/INBOUND")" = "PROTECT.PKT UNPROT.PKT " ] && [ "$(attributes "$c/INBOUND/PROTECT.PKT")" != 0x0 ] &&
    [ "$(attributes "$c/INBOUND/UNPROT.PKT")" != 0x0 ]'

# The emulator's configuration is checked before the first start: DOSBox
# would wait at its prompt for ever on a missing file, or on an [autoexec]
# section without EXIT. VASK is not run and nothing is written.
while IFS='|' read -r name conf said; do
  new_station "$name"
  case $name in
    noexit) sed '/^exit$/d' "$run/dosbox.conf" >"$run/noexit.conf" ;;
  esac
  rm -f "$run/dosbox.conf"
  step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
  LIMIT=20 run_loop "$name" EMULATOR="dosbox -conf $run/$conf"
  check "$name: the loop stops with 1 before the first start, with the failure command" \
    eval '[ "$status" -eq 1 ] && same "$c/RECORD" "failure level= mailer=" && [ ! -e "$c/FD/EMULATOR.LOG" ]'
  check "$name: it says why" holds "$run/err" "${said//@/$run/$conf}"
  check "$name: VASK is not run, no state is written" eval '[ ! -e "$c/FD/VASK.LOG" ] && [ ! -e "$c/FD/VASKLOOP.STA" ]'
done <<'EOF'
missing|none.conf|the emulator's configuration file @ does not exist: stopping, the emulator not started (DOSBox would wait at its prompt)
noexit|noexit.conf|the [autoexec] section of @ does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)
EOF

finish "session loop in DOSBox"
