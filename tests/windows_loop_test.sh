#!/usr/bin/env bash
# The Windows session loop, session-loop.cmd, under wine with the Windows
# build's vask.exe: a stand-in for DOSBox (a start-up batch that runs the
# mailer's batch and writes its errorlevel into MAILER.LVL, as dosbox.conf
# does) takes the next step of a queue each start: a session (its record
# appended to INBOUND.HIS with COPY /B, its files copied into the inbound
# directory) or only an exit. The station lies on wine's drive Z:, the
# host's root, and SETUP.FD and VASK.CFG name it there, as the Windows build
# takes drive letters as the system's own.
#
# Wine keeps no cleared archive bit, so every file counts as new in every
# run: the toss here takes the packets out of the inbound directory, as a
# tosser does.
#
#   bash tests/windows_loop_test.sh SESSION_LOOP_CMD DOSBOX_CONF BUILD_DIR WINE_PREFIX
# BUILD_DIR holds vask.exe and vask-station.exe; WINE_PREFIX is the build's
# own, with its wineserver up.
set -euo pipefail
loop=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
conf_example=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
bin=$(cd "$3" && pwd)
WINEPREFIX=$(cd "$4" && pwd)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/vt-wloop-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/support/checks.sh"
holds() { grep -qF -- "$2" "$1"; }
same() {  # shows what the file holds, and what the loop said, when it differs
  [ "$(tr -d '\r' <"$1")" = "$2" ] && return 0
  echo "  $1 holds:"; tr -d '\r' <"$1" | sed 's/^/    /'
  echo "  the loop ended with ${status:-?} and said:"; tr -d '\r' <"$run/err" | sed 's/^/    /'
  return 1
}
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
win() { printf 'Z:%s' "${1//\//\\}"; }   # a host path as wine names it
dos_lines() { sed 's/$/\r/' >"$1"; }
station_tool() {
  wine "$bin/vask-station.exe" "$@" </dev/null >"$work/tool.out" 2>&1 || { cat "$work/tool.out"; exit 1; }
}

# The stand-in for DOSBox and the mailer, and the loop's commands: batch
# files that note what ran in RECORD, with VASK's level and the mailer's.
# The mailer's batch runs through cmd /c, and its level is written at once:
# under wine CALL of another batch file loses its exit level, and SET
# clears ERRORLEVEL. It says a few lines of its own, as DOSBox does.
dos_lines "$work/STARTUP.CMD" <<'EOF'
@echo off
cmd /c "%MAILER_DIR%\MAILER.CMD"
>"%MAILER_DIR%\MAILER.LVL" echo %errorlevel%
echo DOSBox version 0.74-3 (a stand-in)
>&2 echo SDL_AUDIODRIVER=%SDL_AUDIODRIVER%
exit /b 0
EOF
dos_lines "$work/RECORD.CMD" <<'EOF'
@echo off
>>"%RECORD%" echo %~1 level=%VASK_LEVEL% mailer=%MAILER_LEVEL%
EOF
dos_lines "$work/TOSS.CMD" <<'EOF'
@echo off
>>"%RECORD%" echo toss level=%VASK_LEVEL% mailer=%MAILER_LEVEL%
pushd "%STATION%\INBOUND"
for %%F in (*.PKT) do (
  >>"%RECORD%" echo %%F
  move /y "%%F" "%STATION%\TOSSED\%%F" >nul
)
popd
EOF
dos_lines "$work/NOSESSION.CMD" <<'EOF'
@echo off
>>"%RECORD%" echo no session level=%VASK_LEVEL% mailer=%MAILER_LEVEL%
if "%MAILER_LEVEL%"=="100" exit /b 1
exit /b 0
EOF

# A station as the Windows build reads it, its folders named on drive Z:.
# The mailer, C\FD\MAILER.CMD, takes the first step left in C\QUEUE: a
# session, or its own history files copied over the mailer's (HIS), as a
# mailer that trims or empties them.
new_station() {
  run=$work/$1
  c=$run/c
  local w
  w=$(win "$c")
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT,TOSSED,QUEUE}
  station_tool setup "$w\\FD\\SETUP.FD" --netmail "$w\\NETMAIL\\" --inbound "$w\\INBOUND\\" --address 2:345/6 --sysop "Joe Sysop"
  station_tool config "$w\\FD\\VASK.CFG" "$w\\UNPROT" "$w\\TWIT" 2:345/666
  station_tool history "$w\\FD\\INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  station_tool history "$w\\FD\\OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  station_tool password "$w\\FD\\PASSWORD.FD" 2:345/67.0 SECRET 1
  station_tool file "$w\\NETMAIL\\1.MSG" --text "an older message"
  : >"$c/RECORD"
  dos_lines "$c/FD/MAILER.CMD" <<'EOF'
@echo off
>>"%RECORD%" echo emulator
set "S="
for %%N in (1 2 3 4 5 6 7 8 9) do if not defined S if exist "%STATION%\QUEUE\%%N\STEP" set "S=%STATION%\QUEUE\%%N"
if not defined S exit /b 0
del "%S%\STEP"
if not exist "%S%\SESSION.REC" goto level
copy /b "%MAILER_DIR%\INBOUND.HIS"+"%S%\SESSION.REC" "%MAILER_DIR%\INBOUND.NEW" >nul
del "%MAILER_DIR%\INBOUND.HIS"
ren "%MAILER_DIR%\INBOUND.NEW" INBOUND.HIS
copy "%S%\IN\*.*" "%STATION%\INBOUND" >nul
:level
if exist "%S%\HIS\INBOUND.HIS" copy /y "%S%\HIS\INBOUND.HIS" "%MAILER_DIR%\INBOUND.HIS" >nul
if exist "%S%\HIS\OUTBOUND.HIS" copy /y "%S%\HIS\OUTBOUND.HIS" "%MAILER_DIR%\OUTBOUND.HIS" >nul
for /f "usebackq" %%L in ("%S%\LEVEL") do set "LEVEL=%%L"
exit /b %LEVEL%
EOF
}

# step C N LEVEL [DATE TIME ADDRESS BYTES FILE...]: the mailer's Nth start
# ends with errorlevel LEVEL, after a session when one is given.
step() {
  local dir=$1/QUEUE/$2
  mkdir -p "$dir/IN"
  : >"$dir/STEP"
  printf '%s' "$3" >"$dir/LEVEL"
  [ $# -gt 3 ] || return 0
  station_tool history "$(win "$dir")\\SESSION.REC" "$4 $5" "$6" "$7"
  local name
  for name in "${@:8}"; do station_tool file "$(win "$dir")\\IN\\$name" --text "received at $5 from $6"; done
}

# Runs session-loop.cmd under wine on the station in $work/NAME, with the
# commands given as NAME=VALUE arguments besides the defaults; sets $status.
run_loop() {
  local name=$1
  shift
  run=$work/$name
  c=$run/c
  local w
  w=$(win "$c")
  set +e
  timeout 120 env RECORD="$w\\RECORD" STATION="$w" \
    EMULATOR="$(win "$work")\\STARTUP.CMD" VASK="$(win "$bin")\\vask.exe" VASK_STATION="$(win "$bin")\\vask-station.exe" \
    FD="$w\\FD" MAILER_DIR="$w\\FD" \
    STOP_FILE="$(win "$run")\\stop" MAX_SESSIONS=8 \
    TOSS="$(win "$work")\\RECORD.CMD toss" ON_UNPROTECTED="$(win "$work")\\RECORD.CMD unprotected" \
    ON_SMALL="$(win "$work")\\RECORD.CMD small" ON_TWIT="$(win "$work")\\RECORD.CMD twit" \
    ON_OUTBOUND="$(win "$work")\\RECORD.CMD outbound" ON_FAILURE="$(win "$work")\\RECORD.CMD failure" \
    "$@" wine cmd /c "$(win "$loop")" >>"$run/out" 2>>"$run/err" </dev/null
  status=$?
  set -e
}

# A protected, an unprotected, a twit and a too-small session in a row, an
# event exit and the mailer quit; the shipped dosbox.conf passes the check.
new_station sessions
step "$c" 1 5 2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT
step "$c" 2 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
step "$c" 3 5 2026-12-22 11:00:00 2:345/666.0 3000 TWIT.PKT
step "$c" 4 5 2026-12-22 11:30:00 2:345/98.0 50 SMALL.PKT
step "$c" 5 20
step "$c" 6 100
run_loop sessions TOSS="$(win "$work")\\TOSS.CMD" ON_NO_SESSION="$(win "$work")\\NOSESSION.CMD" \
  EMULATOR_CONF="$(win "$conf_example")"
w=$(win "$c")
check "the loop ends with 1 when ON_NO_SESSION fails after the quit" [ "$status" -eq 1 ]
check "each outcome's command runs after its session, with VASK's level and the mailer's; the event exit goes on" \
  same "$c/RECORD" "emulator
toss level=4 mailer=5
PROTECT.PKT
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
  holds "$run/err" "session-loop: no $w\\FD\\VASKLOOP.STA yet, and no new file in the inbound directory: the station is taken as settled (the history's present stamp written there, VASK not run)"
check "the loop says why it ended" \
  holds "$run/err" "no session recorded in $w\\FD, and ON_NO_SESSION failed (mailer level 100): stopping with 1, VASK not run"
check "VASK's console lines are shown" holds "$run/out" "2:345/98.0 only 50 bytes received, could not be mail"
check "the files end up where each outcome puts them" \
  [ "$(listing "$c/INBOUND")|$(listing "$c/UNPROT")|$(listing "$c/TWIT")|$(listing "$c/TOSSED")|$(listing "$c/NETMAIL")" = \
    "SMALL.PKT |UNPROT.PKT |TWIT.PKT |PROTECT.PKT |1.MSG 2.MSG " ]
check "COPY /B appended each session's record to INBOUND.HIS, byte for byte" \
  eval '[ "$(stat -c %s "$c/FD/INBOUND.HIS")" -eq 510 ] && tail -c 102 "$c/FD/INBOUND.HIS" | cmp -s - "$c/QUEUE/4/SESSION.REC"'
check "VASK.LOG holds the four sessions" [ "$(tr -d '\r' <"$c/FD/VASK.LOG" | grep -c '^----------  VASK $')" -eq 4 ]
check "VASKLOOP.STA holds the stamp of the last session VASK finished, one line" \
  same "$c/FD/VASKLOOP.STA" "INBOUND.HIS 2026-12-22 11:30:00 2:345/98.0 50 bytes; OUTBOUND.HIS 2026-12-22 08:30:00 2:345/1.0 1200 bytes"
check "the emulator's output is in EMULATOR.LOG beside VASKLOOP.STA, each start under a line of its own" \
  eval '[ "$(tr -d "\r" <"$c/FD/EMULATOR.LOG" | grep -c "^== .*: .*\\\\STARTUP\.CMD\$")" -eq 6 ] &&
    [ "$(grep -c "^DOSBox version" "$c/FD/EMULATOR.LOG")" -eq 6 ] && [ "$(grep -c "^SDL_AUDIODRIVER=dummy" "$c/FD/EMULATOR.LOG")" -eq 6 ]'
check "and not among the loop's lines" eval '! grep -q "DOSBox version" "$run/out" && ! grep -q SDL_AUDIODRIVER "$run/err"'

# A restart after a failed run: session 5 (unprotected) arrives while
# VASK.CFG is missing; the loop started again with VASK.CFG back runs VASK
# for session 5 before it starts the emulator, so that the toss after
# session 6 (protected) finds only session 6's file.
new_station restart
mv "$c/FD/VASK.CFG" "$run/VASK.CFG"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT5.PKT
run_loop restart
w=$(win "$c")
check "a failed run stops the loop with 1" [ "$status" -eq 1 ]
check "it says what failed" holds "$run/err" "VASK failed (VASK.CFG cannot be opened); nothing of the session is tossed"
mv "$run/VASK.CFG" "$c/FD/VASK.CFG"
step "$c" 2 5 2026-12-22 11:00:00 2:345/67.0 48213 PROTECT6.PKT
run_loop restart TOSS="$(win "$work")\\TOSS.CMD"
check "session 5 is handled before the emulator starts, and the toss takes only session 6's file" \
  eval '[ "$status" -eq 0 ] && same "$c/RECORD" "emulator
failure level=98 mailer=5
unprotected level=3 mailer=
emulator
toss level=4 mailer=5
PROTECT6.PKT
emulator"'
check "the loop says why it runs VASK first" \
  holds "$run/err" "the history in $w\\FD ends with a session VASK has not finished: running VASK for it before the emulator starts"
check "session 5's file is moved, session 6's tossed" [ "$(listing "$c/UNPROT")|$(listing "$c/TOSSED")" = "UNPROT5.PKT |PROTECT6.PKT " ]

# "Could not move" is a failure; the loop started again with the target
# directory back runs VASK for that session again.
new_station notmoved
rmdir "$c/UNPROT"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT7.PKT
run_loop notmoved
check "a run with \"Could not move\" stops the loop with 1, naming the file" \
  eval '[ "$status" -eq 1 ] && holds "$run/err" "VASK failed (UNPROT7.PKT could not be moved); nothing of the session is tossed"'
mkdir "$c/UNPROT"
run_loop notmoved
check "the restarted loop runs VASK for the session again, and the file is moved" \
  eval '[ "$status" -eq 0 ] && same "$c/RECORD" "emulator
failure level=3 mailer=5
unprotected level=3 mailer=
emulator" && [ "$(listing "$c/UNPROT")|$(listing "$c/INBOUND")" = "UNPROT7.PKT |" ]'

# What a mailer may do to its history without a session: an event exit
# that trims INBOUND.HIS to its last record, one that empties both history
# files, and the quit. None is a session: ON_NO_SESSION runs after each,
# VASK once, and the quit's failing ON_NO_SESSION ends the loop with 1.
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
run_loop histories ON_NO_SESSION="$(win "$work")\\NOSESSION.CMD"
check "a trimmed and an emptied history are no session: ON_NO_SESSION runs after each, VASK once" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
unprotected level=3 mailer=5
emulator
no session level= mailer=20
emulator
no session level= mailer=30
emulator
no session level= mailer=100"'
check "the mailer emptied both history files" eval '[ ! -s "$c/FD/INBOUND.HIS" ] && [ ! -s "$c/FD/OUTBOUND.HIS" ]'
check "one notice, one session in VASK.LOG, no runtime error" \
  eval '[ "$(listing "$c/NETMAIL")" = "1.MSG 2.MSG " ] && [ "$(tr -d "\r" <"$c/FD/VASK.LOG" | grep -c "^----------  VASK \$")" -eq 1 ] &&
    ! grep -q "Runtime error" "$run/out"'

# Names that hold the texts the loop looks for: VASK's lines are matched
# where VASK begins them, and "Moving NAME" is no failure.
new_station names
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 "Runtime error 002.PKT" "Runtime error 002 at 1.PKT" \
  "Could not move.PKT" "Can't find variable FD"
step "$c" 2 100
run_loop names
check "an unprotected session delivering names that hold VASK's failure texts is unprotected mail" \
  eval '[ "$status" -eq 0 ] && same "$c/RECORD" "emulator
unprotected level=3 mailer=5
emulator"'
check "its files are moved" \
  [ "$(listing "$c/UNPROT")" = "Can't find variable FD Could not move.PKT Runtime error 002 at 1.PKT Runtime error 002.PKT " ]

# A runtime error after the remote's address, on the session's line: the
# password list is missing, and the level, 2, is that of a small session.
new_station nopasswords
rm "$c/FD/PASSWORD.FD"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
run_loop nopasswords
check "a runtime error after the session's address is a failure, never a small session" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
failure level=2 mailer=5" && holds "$run/err" "VASK failed (Runtime error 002 at "'

# A failure that stays: VASK runs 1 + MAX_RETRIES times, then the loop
# stops, the emulator never started again.
new_station unmended
rm "$c/FD/VASK.CFG"
step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
run_loop unmended STOP_ON_FAILURE=no PAUSE=0 MAX_RETRIES=1
check "a session that keeps failing is run 1 + MAX_RETRIES times, then the loop stops with 1" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "emulator
failure level=98 mailer=5
failure level=98 mailer=5" &&
    holds "$run/err" "VASK has failed 2 times in a row for this session: stopping, the emulator not started"'

# The loops' history cases, one row each: "NAME|STATUS|RECORD|SAID", what
# the mailer did (set up below by NAME), the loop's status, what ran (the
# lines of RECORD joined by " / "; "failure" is ON_FAILURE) and a line the
# loop says (@ stands for the mailer directory as wine names it): two
# sessions in one start, which one run of VASK cannot judge apart; a record
# cut short, then a whole one; a first start without VASKLOOP.STA, with a
# file of an unprotected session VASK never judged in the inbound
# directory; a station the loop cannot read (a mistyped FD, a VASKLOOP.STA
# that is a folder or an older loop's).
while IFS='|' read -r name want_status want_record said; do
  new_station "$name"
  w=$(win "$c")
  arguments=()
  case $name in
    twosessions)
      step "$c" 1 5 2026-12-22 10:00:00 2:345/99.0 5120 UNPROT.PKT
      station_tool history "$(win "$c/QUEUE/1")\\SESSION.REC" --append "2026-12-22 10:30:00" 2:345/67.0 48213
      station_tool file "$(win "$c/QUEUE/1")\\IN\\PROTECT.PKT" --text "received from 2:345/67.0" ;;
    cutthenwhole)
      step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
      { head -c 46 "$c/FD/INBOUND.HIS"; cat "$c/QUEUE/1/SESSION.REC"; } >"$c/QUEUE/1/CUT.REC"
      mv "$c/QUEUE/1/CUT.REC" "$c/QUEUE/1/SESSION.REC" ;;
    firstwithnewfiles)
      station_tool history "$w\\FD\\INBOUND.HIS" --append "2026-12-22 09:30:00" 2:345/99.0 5120
      station_tool file "$w\\INBOUND\\EARLIER.PKT" --text "an unprotected session VASK never judged"
      step "$c" 1 5 2026-12-22 10:30:00 2:345/67.0 48213 PROTECT.PKT ;;
    mistyped) arguments=(FD="$w\\FX") ;;
    statedir) mkdir "$c/FD/VASKLOOP.STA" ;;
    oldstate) printf 'history INBOUND.HIS 102 12/22/2026 08:00 OUTBOUND.HIS 102 12/22/2026 08:30\r\n' >"$c/FD/VASKLOOP.STA" ;;
  esac
  run_loop "$name" "${arguments[@]}"
  record=$(tr -d '\r' <"$c/RECORD" | awk 'NR > 1 { printf " / " } { printf "%s", $0 }')
  check "$name: the loop ends with $want_status and runs: $want_record" \
    eval '[ "$status" -eq "$want_status" ] && [ "$record" = "$want_record" ] ||
      { echo "  it ended with $status and ran: $record"; tr -d "\r" <"$run/err" | sed "s/^/    /"; false; }'
  check "$name: the loop says \"$said\"" eval 'holds "$run/err" "${said//@/$w\\FD}" || { tr -d "\r" <"$run/err" | sed "s/^/    /"; false; }'
done <<'EOF'
twosessions|1|emulator / failure level= mailer=5|more than one session in @ since VASK last finished one (
cutthenwhole|1|emulator / failure level= mailer=5|INBOUND.HIS is 250 bytes, no multiple of 102 (a record cut short)
firstwithnewfiles|0|unprotected level=3 mailer= / emulator / toss level=4 mailer=5 / emulator|no @\VASKLOOP.STA yet, and the inbound directory holds new files VASK may not have judged: running VASK for the last session first, before the emulator starts (vask-station check foresees: level 3 unprotected: 2:345/99.0 is not on the twit list
mistyped|1|failure level= mailer=|cannot read the history in @
statedir|1|failure level= mailer=|cannot read the recorded stamp in @\VASKLOOP.STA
oldstate|1|failure level= mailer=|holds no stamp this command wrote
EOF
check "twosessions: both sessions' files stay in the inbound directory, nothing tossed or logged" \
  eval '[ "$(listing "$work/twosessions/c/INBOUND")" = "PROTECT.PKT UNPROT.PKT " ] && [ ! -e "$work/twosessions/c/FD/VASK.LOG" ]'
check "firstwithnewfiles: the unjudged session's file is moved, the protected session's stays" \
  [ "$(listing "$work/firstwithnewfiles/c/UNPROT")|$(listing "$work/firstwithnewfiles/c/INBOUND")" = "EARLIER.PKT |PROTECT.PKT " ]

# A count that is not a number stops the loop before the first start.
new_station notanumber
run_loop notanumber MAX_RETRIES=three
check "MAX_RETRIES that is not a number stops the loop with 1 before the first start, with the failure command" \
  eval '[ "$status" -eq 1 ] && same "$c/RECORD" "failure level= mailer=" && holds "$run/err" "MAX_RETRIES is not a number (three)"'

# The emulator's configuration is checked before the first start.
sed '/^exit$/d' "$conf_example" >"$work/noexit.conf"
while IFS='|' read -r name conf said; do
  new_station "$name"
  step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT
  run_loop "$name" EMULATOR="dosbox.exe -conf $(win "$work/$conf") -noconsole"
  check "$name: the loop stops with 1 before the first start, VASK not run, the failure command run" \
    eval '[ "$status" -eq 1 ] && same "$c/RECORD" "failure level= mailer=" && [ ! -e "$c/FD/VASK.LOG" ] &&
      [ ! -e "$c/FD/VASKLOOP.STA" ]'
  check "$name: it says why" holds "$run/err" "${said//@/$(win "$work/$conf")}"
done <<'EOF'
missing|none.conf|the emulator's configuration file @ does not exist: stopping, the emulator not started (DOSBox would wait at its prompt)
noexit|noexit.conf|the [autoexec] section of @ does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)
EOF

finish "session loop on Windows, under wine"
