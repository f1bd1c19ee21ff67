#!/usr/bin/env bash
# The session loops' commands exactly as the documents print them, written
# where the documents say, and run for real: every code block line of
# doc/emulator.md and README.md that sets a command (TOSS, ON_...) is
# written into a copy of the loop in place of that command's empty line
# (session-loop.sh: NAME=''; session-loop.cmd: :command NAME=), and the
# loop runs the test build of VASK on a real station for a session, a
# failure of VASK or of the loop, or the mailer's exits that reach the
# command. What the command does is checked against a table of what each
# command must print: the programs it runs are stood in for by
# recording-command, which notes each call with its arguments, so a
# command whose words miss VASK's lines logs the wrong text and fails.
#
#   bash tests/hook_examples_test.sh posix SOURCE_DIR VASK VASK_STATION RECORDER
#   bash tests/hook_examples_test.sh windows SOURCE_DIR VASK.EXE VASK_STATION.EXE RECORDER.EXE WINE_PREFIX
# VASK is the test build (its fixed clock makes its lines the same in
# every run).
set -euo pipefail
mode=$1
source_dir=$(cd "$2" && pwd)
absolute() { printf '%s/%s' "$(cd "$(dirname "$1")" && pwd)" "$(basename "$1")"; }
vask=$(absolute "$3")
station_tool=$(absolute "$4")
recorder=$(absolute "$5")
work=$(mktemp -d /tmp/vt-hooks-XXXXXX)
created=()
cleanup() {
  local i
  for ((i = ${#created[@]} - 1; i >= 0; i--)); do
    if [ -d "${created[i]}" ]; then rmdir "${created[i]}" 2>/dev/null || true; else rm -f "${created[i]}"; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/support/checks.sh"

# The examples: one file each in $work/examples, and a line of the
# manifest, "N|FORM|NAME|WHERE": FORM sh (an assignment, which may go on
# over several lines until its quotes close) or cmd (a :command line).
# Code is what a fenced block holds, or a line indented by four blanks.
mkdir "$work/examples"
: >"$work/examples/manifest"
for document in doc/emulator.md README.md; do
  [ -f "$source_dir/$document" ] || continue
  awk -v dir="$work/examples" -v document="$document" '
    function closed(text, quote,   t) {
      t = text
      if (quote == sq) gsub("\\\\" sq, "", t)
      else if (quote == "\"") gsub("\\\\\"", "", t)
      else return 1
      return gsub(quote, "", t) % 2 == 0
    }
    function emit(form) {
      count = 0
      while ((getline line < (dir "/manifest")) > 0) count++
      close(dir "/manifest")
      file = dir "/" (count + 1)
      printf "%s\n", statement > file
      close(file)
      print (count + 1) "|" form "|" name "|" where >> (dir "/manifest")
      close(dir "/manifest")
      statement = ""
    }
    BEGIN { sq = sprintf("%c", 39) }
    /^ ? ? ?(```|~~~)/ { fenced = !fenced; statement = ""; next }
    {
      code = $0
      if (!fenced) {
        if (code !~ /^(    |\t)/) { statement = ""; next }
        sub(/^(    |\t)/, "", code)
      }
    }
    statement != "" {
      statement = statement "\n" code
      if (closed(statement, quote)) emit("sh")
      next
    }
    {
      sub(/^[ \t]+/, "", code)
      where = document ":" FNR
    }
    match(code, /^(TOSS|ON_[A-Z_]+)=/) {
      name = substr(code, 1, RLENGTH - 1)
      statement = code
      quote = substr(code, RLENGTH + 1, 1)
      if (closed(statement, quote)) emit("sh")
      next
    }
    match(code, /^:command (TOSS|ON_[A-Z_]+)=/) {
      name = substr(code, 10, RLENGTH - 10)
      statement = code
      emit("cmd")
    }' "$source_dir/$document"
done
check "doc/emulator.md gives examples of the commands for both loops" \
  eval 'grep -q "|sh|.*|doc/emulator.md:" "$work/examples/manifest" && grep -q "|cmd|.*|doc/emulator.md:" "$work/examples/manifest"'

# The words of a shell command that name programs to stand in for: not the
# shell's own words, nor a variable's name, nor the few tools that only
# read and print.
program_words() {
  grep -oE '[A-Za-z_][A-Za-z0-9_.-]*' "$1" | sort -u | grep -vxE '[A-Z_][A-Z0-9_]*|case|esac|in|if|then|else|elif|fi|for|do|done|while|until|exit|return|echo|printf|test|true|false|cd|set|unset|export|read|shift|eval|exec|trap|wait|command|type|local|sh|tr|sed|grep|awk|cat|head|tail|cut|wc|sort|date|sleep|n|p|r|t|[A-Z]+' || true
}
no_diagnostics() {  # the loop's standard error holds no word of the shell's or cmd's about the command
  ! grep -E "yntax error|: not found|Bad substitution|unexpected|is not recognized|Can't recognize|cannot find the" "$1/err" ||
    { echo "  the loop said:"; sed 's/^/    /' "$1/err"; return 1; }
}

# --- The POSIX loop -------------------------------------------------------

posix_station() {
  local c=$1
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT}
  "$station_tool" setup "$c/FD/SETUP.FD" --netmail 'C:\NETMAIL\' --inbound 'C:\INBOUND\' --address 2:345/6 --sysop "Joe Sysop"
  "$station_tool" config "$c/FD/VASK.CFG" 'C:\UNPROT' 'C:\TWIT' 2:345/666
  "$station_tool" history "$c/FD/INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  "$station_tool" history "$c/FD/OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  "$station_tool" password "$c/FD/PASSWORD.FD" 2:345/67.0 SECRET 1
}

# What each printed command must do, "NAME|RUN|STATUS|RECORD": run in the
# loop with the test build of VASK on a real station for RUN (a session, a
# failure of VASK, a failure of the loop, or the mailer's exits), the loop
# ends with STATUS and the command's programs record RECORD, their lines
# joined by " / " (the run's folder as RUN, the station tool as
# vask-station). Every printed command must have a row for each of its
# names, and meet every row of its name.
posix_outcomes='TOSS|protected|3|dosbox [-conf] [/home/sysop/fido/toss.conf] VASK_LEVEL=4 MAILER_LEVEL=5
ON_UNPROTECTED|unprotected|3|logger [-t] [vask] [unprotected mail from 2:345/99.0] VASK_LEVEL=3 MAILER_LEVEL=5
ON_FAILURE|nocfg|1|logger [-t] [vask] [session loop: VASK failed (VASK.CFG cannot be opened); nothing of the session is tossed] VASK_LEVEL=98 MAILER_LEVEL=5
ON_FAILURE|notmoved|1|logger [-t] [vask] [session loop: VASK failed (UNPROT.PKT could not be moved); nothing of the session is tossed] VASK_LEVEL=3 MAILER_LEVEL=5
ON_FAILURE|mistyped|1|logger [-t] [vask] [session loop: cannot read the history in RUN/c/FD (vask-station session-stamp said why above): stopping, the emulator not started] VASK_LEVEL= MAILER_LEVEL=
ON_NO_SESSION|events|1|nodelist-compile VASK_LEVEL= MAILER_LEVEL=20 / nodelist-compile VASK_LEVEL= MAILER_LEVEL=30'

# The stand-in for the emulator: each start takes the next line of the
# queue, "LEVEL[|HISTORY|DATE TIME|ADDRESS|BYTES|FILE]", writes LEVEL into
# MAILER.LVL, and appends a session's record to INBOUND.HIS or
# OUTBOUND.HIS when one is given. With an empty queue it fails, and the
# loop ends.
cat >"$work/emulator.sh" <<'EOF'
#!/bin/sh
echo emulator >>"$STAND_IN_RECORD"
line=$(head -n 1 "$QUEUE")
[ -n "$line" ] || exit 3
sed -i 1d "$QUEUE"
IFS='|'
set -- $line
printf '%s\r\n' "$1" >"$DRIVE_C/FD/MAILER.LVL"
if [ -n "${2:-}" ]; then
  "$STATION_TOOL" history "$DRIVE_C/FD/$2.HIS" --append "$3" "$4" "$5"
  [ -z "${6:-}" ] || "$STATION_TOOL" file "$DRIVE_C/INBOUND/$6" --text "received from $4"
fi
sleep 0.02
EOF

# The emulator's starts for each run, and what else the run takes: a
# failure of VASK (VASK.CFG missing; the unprotected directory missing, so
# that the file cannot move) or of the loop (FD mistyped).
queue_for() {
  case $1 in
    protected) printf '5|INBOUND|2026-12-22 10:00:00|2:345/67.0|48213|PROTECT.PKT\n' ;;
    unprotected | nocfg | notmoved | mistyped) printf '5|INBOUND|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT\n' ;;
    events) printf '20\n30\n100\n' ;;
  esac
}

# Runs LOOP on a new station in $work/run for RUN, the command's programs
# stood in for from STUBS; keeps its status, record, output and errors in
# RESULT.
posix_run() {
  local loop=$1 kind=$2 stubs=$3 result=$4 fd='C:\FD'
  local run=$work/run
  rm -rf "$run" "$result"
  mkdir -p "$run" "$result"
  posix_station "$run/c"
  case $kind in
    nocfg) rm "$run/c/FD/VASK.CFG" ;;
    notmoved) rmdir "$run/c/UNPROT" ;;
    mistyped) fd='C:\FX' ;;
  esac
  queue_for "$kind" >"$run/queue"
  : >"$run/record"
  set +e
  env -i PATH="$stubs:/usr/bin:/bin" HOME="$run" STAND_IN_RECORD="$run/record" QUEUE="$run/queue" \
    STATION_TOOL="$station_tool" DRIVE_C="$run/c" EMULATOR="sh $work/emulator.sh" VASK="$vask" \
    VASK_STATION="$station_tool" FD="$fd" VASK_DRIVE_C="$run/c" MAILER_DIR="$run/c/FD" STOP_FILE="$run/stop" \
    PAUSE=0 sh "$loop" >"$result/out" 2>"$result/err" </dev/null
  echo $? >"$result/status"
  set -e
  grep -v '^emulator$' "$run/record" | sed "s|$station_tool|vask-station|g; s|$run|RUN|g" |
    awk 'NR > 1 { printf " / " } { printf "%s", $0 }' >"$result/record" || true
}

# Checks the outcomes of one printed command, written in LOOP: each row of
# OUTCOMES for its name, run by RUNNER.
meets_outcomes() {
  local what=$1 name=$2 outcomes=$3 runner=$4 loop=$5 stubs=$6 row_name kind status record rows=0
  while IFS='|' read -r row_name kind status record; do
    [ "$row_name" = "$name" ] || continue
    rows=$((rows + 1))
    "$runner" "$loop" "$kind" "$stubs" "$work/written"
    check "$what, written in the loop, for $kind: no word from the shell about it" no_diagnostics "$work/written"
    check "$what, written in the loop, for $kind: the loop ends with $status, and its programs record: $record" \
      eval '[ "$(cat "$work/written/status")" = "$status" ] && [ "$(cat "$work/written/record")" = "$record" ] ||
        { echo "  the loop ended with $(cat "$work/written/status"), its programs recorded: $(cat "$work/written/record")";
          sed "s/^/    /" "$work/written/err"; false; }'
  done <<<"$outcomes"
  check "$what has an outcome to meet in this test" [ "$rows" -gt 0 ]
}

posix_examples() {
  local loop_source=$source_dir/doc/examples/session-loop.sh
  local n form name where stubs value word
  while IFS='|' read -r n form name where; do
    [ "$form" = sh ] || continue
    local example=$work/examples/$n
    local what="$name from $where"
    # The command as the shell reads the printed line.
    mkdir -p "$work/empty"
    if ! value=$(cd "$work/empty" && env -i PATH=/nonexistent /bin/sh -c "$(cat "$example")
printf '%s' \"\$$name\"" 2>"$work/value.err") || [ -s "$work/value.err" ]; then
      check "$what is an assignment of the command" false
      sed 's/^/    /' "$work/value.err"
      continue
    fi
    stubs=$work/stubs-$n
    mkdir -p "$stubs"
    for word in $(program_words "$example"); do ln -sf "$recorder" "$stubs/$word"; done
    # Written in the loop in place of its empty line.
    mkdir -p "$work/loop"
    if ! grep -qx "$name=''" "$loop_source"; then
      check "$what: session-loop.sh has the line $name='' to write it in" false
      continue
    fi
    awk -v line="$name=''" -v file="$example" '
      $0 == line { while ((getline text < file) > 0) print text; next }
      { print }' "$loop_source" >"$work/loop/session-loop.sh"
    meets_outcomes "$what" "$name" "$posix_outcomes" posix_run "$work/loop/session-loop.sh" "$stubs"
  done <"$work/examples/manifest"
}

# --- The Windows loop under wine ------------------------------------------

win() { printf 'Z:%s' "${1//\//\\}"; }   # a host path as wine names it
dos_lines() { sed 's/$/\r/' >"$1"; }
wine_tool() { wine "$station_tool" "$@" </dev/null >"$work/tool.out" 2>&1 || { cat "$work/tool.out"; exit 1; }; }

# A program that a command names by a path on drive C:, stood in for in
# the wine prefix: a .exe by recording-command itself, a batch file by one
# that runs it under the batch file's name. A path elsewhere is left.
stand_in_for() {
  local path=$1 host dir
  case $path in
    [Cc]:\\*) host=$WINEPREFIX/drive_c/$(printf '%s' "${path:3}" | tr '\\' /) ;;
    *) return 0 ;;
  esac
  [ ! -e "$host" ] || return 0
  dir=$(dirname "$host")
  local missing=() d=$dir
  while [ ! -d "$d" ]; do missing=("$d" "${missing[@]}"); d=$(dirname "$d"); done
  for d in "${missing[@]}"; do mkdir "$d" && created+=("$d"); done
  case ${host,,} in
    *.exe | *.com) cp "$recorder" "$host" ;;
    *) printf '@"%s" %s %%*\r\n' "$(win "$recorder")" "$(basename "$host")" >"$host" ;;
  esac
  created+=("$host")
}

cat >"$work/STARTUP.CMD.txt" <<'EOF'
@echo off
>>"%STAND_IN_RECORD%" echo emulator
set "S="
for %%N in (1 2 3 4 5 6 7 8 9) do if not defined S if exist "%STATION%\QUEUE\%%N\STEP" set "S=%STATION%\QUEUE\%%N"
if not defined S exit /b 3
del "%S%\STEP"
if not exist "%S%\SESSION.REC" goto level
copy /b "%MAILER_DIR%\%HISTORY%"+"%S%\SESSION.REC" "%MAILER_DIR%\HISTORY.NEW" >nul
del "%MAILER_DIR%\%HISTORY%"
ren "%MAILER_DIR%\HISTORY.NEW" %HISTORY%
if exist "%S%\IN\*.*" copy "%S%\IN\*.*" "%STATION%\INBOUND" >nul
:level
for /f "usebackq" %%L in ("%S%\LEVEL") do set "LEVEL=%%L"
>"%MAILER_DIR%\MAILER.LVL" echo %LEVEL%
exit /b 0
EOF
dos_lines "$work/STARTUP.CMD" <"$work/STARTUP.CMD.txt"

# step C N LEVEL [DATE TIME ADDRESS BYTES [FILE]]
wine_step() {
  local dir=$1/QUEUE/$2
  mkdir -p "$dir/IN"
  : >"$dir/STEP"
  printf '%s' "$3" >"$dir/LEVEL"
  [ $# -gt 3 ] || return 0
  wine_tool history "$(win "$dir")\\SESSION.REC" "$4 $5" "$6" "$7"
  [ $# -lt 8 ] || wine_tool file "$(win "$dir")\\IN\\$8" --text "received from $6"
}

# What each printed command of session-loop.cmd must do, as posix_outcomes
# says for session-loop.sh.
windows_outcomes='TOSS|protected|3|DOSBox.exe [-conf] [C:\FD\toss.conf] [-noconsole] VASK_LEVEL=4 MAILER_LEVEL=5
ON_NO_SESSION|events|1|NODELIST.BAT VASK_LEVEL=(unset) MAILER_LEVEL=20 / NODELIST.BAT VASK_LEVEL=(unset) MAILER_LEVEL=30'

# Runs LOOP under wine on a new station for RUN (as posix_run; the
# programs are stood in for in the wine prefix); keeps its status, record,
# output and errors in RESULT.
wine_run() {
  local loop=$1 kind=$2 result=$4
  local run=$work/run c w history=INBOUND.HIS
  rm -rf "$run" "$result"
  mkdir -p "$run" "$result"
  c=$run/c
  w=$(win "$c")
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT,QUEUE}
  wine_tool setup "$w\\FD\\SETUP.FD" --netmail "$w\\NETMAIL\\" --inbound "$w\\INBOUND\\" --address 2:345/6 --sysop "Joe Sysop"
  wine_tool config "$w\\FD\\VASK.CFG" "$w\\UNPROT" "$w\\TWIT" 2:345/666
  wine_tool history "$w\\FD\\INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  wine_tool history "$w\\FD\\OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  wine_tool password "$w\\FD\\PASSWORD.FD" 2:345/67.0 SECRET 1
  case $kind in
    protected) wine_step "$c" 1 5 2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT ;;
    unprotected | nocfg | notmoved) wine_step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT ;;
    events) wine_step "$c" 1 20; wine_step "$c" 2 30; wine_step "$c" 3 100 ;;
  esac
  case $kind in
    nocfg) rm "$c/FD/VASK.CFG" ;;
    notmoved) rmdir "$c/UNPROT" ;;
  esac
  : >"$run/record"
  set +e
  timeout 120 env STAND_IN_RECORD="$w\\..\\record" STATION="$w" HISTORY="$history" \
    EMULATOR="$(win "$work")\\STARTUP.CMD" VASK="$(win "$vask")" VASK_STATION="$(win "$station_tool")" \
    FD="$w\\FD" MAILER_DIR="$w\\FD" STOP_FILE="$(win "$run")\\stop" PAUSE=0 \
    wine cmd /c "$(win "$loop")" >"$result/out" 2>"$result/err" </dev/null
  echo $? >"$result/status"
  set -e
  tr -d '\r' <"$run/record" | grep -v '^emulator$' | awk 'NR > 1 { printf " / " } { printf "%s", $0 }' \
    >"$result/record" || true
}

windows_examples() {
  local loop_source=$source_dir/doc/examples/session-loop.cmd
  local n form name where path
  while IFS='|' read -r n form name where; do
    [ "$form" = cmd ] || continue
    local example=$work/examples/$n
    local what="$name from $where"
    while read -r path; do stand_in_for "$path"; done < <(
      grep -oE '"[A-Za-z]:\\[^"]*\.([Ee][Xx][Ee]|[Bb][Aa][Tt]|[Cc][Mm][Dd]|[Cc][Oo][Mm])"|[A-Za-z]:\\[^ "()]*\.([Ee][Xx][Ee]|[Bb][Aa][Tt]|[Cc][Mm][Dd]|[Cc][Oo][Mm])' \
        "$example" | tr -d '"')
    mkdir -p "$work/loop"
    if ! tr -d '\r' <"$loop_source" | grep -qx ":command $name="; then
      check "$what: session-loop.cmd has the line :command $name= to write it in" false
      continue
    fi
    awk -v line=":command $name=" -v file="$example" '
      { sub(/\r$/, "") }
      $0 == line { while ((getline text < file) > 0) printf "%s\r\n", text; next }
      { printf "%s\r\n", $0 }' "$loop_source" >"$work/loop/session-loop.cmd"
    meets_outcomes "$what" "$name" "$windows_outcomes" wine_run "$work/loop/session-loop.cmd" ""
  done <"$work/examples/manifest"
}

case $mode in
  posix)
    posix_examples
    finish "the commands of the documents in session-loop.sh"
    ;;
  windows)
    WINEPREFIX=$(cd "$6" && pwd)
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    windows_examples
    finish "the commands of the documents in session-loop.cmd, under wine"
    ;;
  *)
    echo "usage: $0 posix|windows SOURCE_DIR VASK VASK_STATION RECORDER [WINE_PREFIX]" >&2
    exit 2
    ;;
esac
