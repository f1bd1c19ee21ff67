#!/usr/bin/env bash
# The session loops' commands exactly as the documents print them, written
# where the documents say: every code block line of doc/emulator.md and
# README.md that sets a command (TOSS, ON_...) is written into a copy of
# the loop in place of that command's empty line (session-loop.sh:
# NAME=''; session-loop.cmd: :command NAME=), and the loop runs a session
# that reaches the command. The loop must take it as written, and so do
# exactly what it does with the same command given in the environment,
# which it takes as it stands: the same programs run with the same
# arguments and levels, the same lines, the same exit status. The programs
# a command runs are stood in for by recording-command, which notes each
# call.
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

holds() { grep -qF -- "$2" "$1"; }
# The words of a shell command that name programs to stand in for: not the
# shell's own words, nor a variable's name, nor the few tools that only
# read and print.
program_words() {
  grep -oE '[A-Za-z_][A-Za-z0-9_.-]*' "$1" | sort -u | grep -vxE '[A-Z_][A-Z0-9_]*|case|esac|in|if|then|else|elif|fi|for|do|done|while|until|exit|return|echo|printf|test|true|false|cd|set|unset|export|read|shift|eval|exec|trap|wait|command|type|local|sh|tr|sed|grep|awk|cat|head|tail|cut|wc|sort|date|sleep|n|p|r|t|[A-Z]+' || true
}
# The differences of two runs, shown when a check fails.
runs_agree() {
  local a=$1 b=$2 part same=0
  for part in status record out err; do
    if ! cmp -s "$a/$part" "$b/$part"; then
      echo "  written in the loop and given in the environment, the runs differ in $part:"
      diff "$a/$part" "$b/$part" | sed 's/^/    /' || true
      same=1
    fi
  done
  return "$same"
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

# What reaches each command: its session, or exits without one.
queue_for() {
  case $1 in
    TOSS) printf '5|INBOUND|2026-12-22 10:00:00|2:345/67.0|48213|PROTECT.PKT\n' ;;
    ON_UNPROTECTED | ON_FAILURE) printf '5|INBOUND|2026-12-22 10:30:00|2:345/99.0|5120|UNPROT.PKT\n' ;;
    ON_SMALL) printf '5|INBOUND|2026-12-22 10:30:00|2:345/98.0|50|SMALL.PKT\n' ;;
    ON_TWIT) printf '5|INBOUND|2026-12-22 10:30:00|2:345/666.0|3000|TWIT.PKT\n' ;;
    ON_OUTBOUND) printf '5|OUTBOUND|2026-12-22 11:00:00|2:345/1.0|1200|\n' ;;
    ON_NO_SESSION) printf '20\n30\n100\n' ;;
  esac
}

# Runs LOOP on a new station in $work/run with the command's session, the
# command's programs stood in for from STUBS, and VARIABLE=VALUE
# arguments; keeps its status, record, output and errors in RESULT.
posix_run() {
  local loop=$1 name=$2 stubs=$3 result=$4
  shift 4
  local run=$work/run
  rm -rf "$run"
  mkdir -p "$run" "$result"
  posix_station "$run/c"
  [ "$name" != ON_FAILURE ] || rm "$run/c/FD/VASK.CFG"
  queue_for "$name" >"$run/queue"
  : >"$run/record"
  set +e
  env -i PATH="$stubs:/usr/bin:/bin" HOME="$run" STAND_IN_RECORD="$run/record" QUEUE="$run/queue" \
    STATION_TOOL="$station_tool" DRIVE_C="$run/c" EMULATOR="sh $work/emulator.sh" VASK="$vask" \
    VASK_STATION="$station_tool" FD='C:\FD' VASK_DRIVE_C="$run/c" MAILER_DIR="$run/c/FD" STOP_FILE="$run/stop" \
    PAUSE=0 "$@" sh "$loop" >"$result/out" 2>"$result/err" </dev/null
  echo $? >"$result/status"
  set -e
  cp "$run/record" "$result/record"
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
    posix_run "$work/loop/session-loop.sh" "$name" "$stubs" "$work/written"
    cp "$loop_source" "$work/loop/session-loop.sh"
    posix_run "$work/loop/session-loop.sh" "$name" "$stubs" "$work/given" "$name=$value"
    check "$what, written in session-loop.sh: no word from the shell about it" no_diagnostics "$work/written"
    if [ -n "$(ls "$stubs")" ]; then
      check "$what, written in session-loop.sh: its programs run" \
        eval '[ -n "$(grep -v "^emulator$" "$work/written/record")" ] || { sed "s/^/    /" "$work/written/err"; false; }'
    fi
    check "$what, written in session-loop.sh, does what it does given in the environment" \
      runs_agree "$work/written" "$work/given"
    # What the documents' own examples do, as they say.
    case $value in
      'dosbox -conf /home/sysop/fido/toss.conf')
        check "$what starts the tosser's DOSBox after the protected session" \
          holds "$work/written/record" "dosbox [-conf] [/home/sysop/fido/toss.conf] VASK_LEVEL=4 MAILER_LEVEL=5" ;;
      'case $MAILER_LEVEL in 10 | 20 | 30) nodelist-compile ;; *) exit 1 ;; esac')
        check "$what compiles the nodelist after each event exit, and the quit ends the loop with 1" \
          eval '[ "$(cat "$work/written/record")" = "emulator
nodelist-compile VASK_LEVEL= MAILER_LEVEL=20
emulator
nodelist-compile VASK_LEVEL= MAILER_LEVEL=30
emulator" ] && [ "$(cat "$work/written/status")" = 1 ] &&
            holds "$work/written/err" "ON_NO_SESSION failed (mailer level 100): stopping with 1"' ;;
    esac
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

wine_run() {
  local loop=$1 name=$2 result=$3
  shift 3
  local run=$work/run c w history=INBOUND.HIS
  rm -rf "$run"
  mkdir -p "$run" "$result"
  c=$run/c
  w=$(win "$c")
  mkdir -p "$c"/{FD,NETMAIL,INBOUND,UNPROT,TWIT,QUEUE}
  wine_tool setup "$w\\FD\\SETUP.FD" --netmail "$w\\NETMAIL\\" --inbound "$w\\INBOUND\\" --address 2:345/6 --sysop "Joe Sysop"
  wine_tool config "$w\\FD\\VASK.CFG" "$w\\UNPROT" "$w\\TWIT" 2:345/666
  wine_tool history "$w\\FD\\INBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
  wine_tool history "$w\\FD\\OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
  wine_tool password "$w\\FD\\PASSWORD.FD" 2:345/67.0 SECRET 1
  case $name in
    TOSS) wine_step "$c" 1 5 2026-12-22 10:00:00 2:345/67.0 48213 PROTECT.PKT ;;
    ON_UNPROTECTED | ON_FAILURE) wine_step "$c" 1 5 2026-12-22 10:30:00 2:345/99.0 5120 UNPROT.PKT ;;
    ON_SMALL) wine_step "$c" 1 5 2026-12-22 10:30:00 2:345/98.0 50 SMALL.PKT ;;
    ON_TWIT) wine_step "$c" 1 5 2026-12-22 10:30:00 2:345/666.0 3000 TWIT.PKT ;;
    ON_OUTBOUND) wine_step "$c" 1 5 2026-12-22 11:00:00 2:345/1.0 1200; history=OUTBOUND.HIS ;;
    ON_NO_SESSION) wine_step "$c" 1 20; wine_step "$c" 2 30; wine_step "$c" 3 100 ;;
  esac
  [ "$name" != ON_FAILURE ] || rm "$c/FD/VASK.CFG"
  : >"$run/record"
  set +e
  timeout 120 env STAND_IN_RECORD="$w\\..\\record" STATION="$w" HISTORY="$history" \
    EMULATOR="$(win "$work")\\STARTUP.CMD" VASK="$(win "$vask")" VASK_STATION="$(win "$station_tool")" \
    FD="$w\\FD" MAILER_DIR="$w\\FD" STOP_FILE="$(win "$run")\\stop" PAUSE=0 \
    "$@" wine cmd /c "$(win "$loop")" >"$result/out" 2>"$result/err" </dev/null
  echo $? >"$result/status"
  set -e
  tr -d '\r' <"$run/record" >"$result/record"
}

windows_examples() {
  local loop_source=$source_dir/doc/examples/session-loop.cmd
  local n form name where line value path
  while IFS='|' read -r n form name where; do
    [ "$form" = cmd ] || continue
    local example=$work/examples/$n
    local what="$name from $where"
    line=$(cat "$example")
    value=${line#*=}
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
    wine_run "$work/loop/session-loop.cmd" "$name" "$work/written"
    cp "$loop_source" "$work/loop/session-loop.cmd"
    wine_run "$work/loop/session-loop.cmd" "$name" "$work/given" "$name=$value"
    check "$what, written in session-loop.cmd: no word from cmd about it" no_diagnostics "$work/written"
    check "$what, written in session-loop.cmd: its programs run" \
      eval '[ -n "$(grep -v "^emulator$" "$work/written/record")" ] || { sed "s/^/    /" "$work/written/err"; false; }'
    check "$what, written in session-loop.cmd, does what it does given in the environment" \
      runs_agree "$work/written" "$work/given"
    case $value in
      '"C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe" -conf C:\FD\toss.conf -noconsole')
        check "$what starts the tosser's DOSBox after the protected session" \
          holds "$work/written/record" "DOSBox.exe [-conf] [C:\\FD\\toss.conf] [-noconsole] VASK_LEVEL=4 MAILER_LEVEL=5" ;;
      'if "%MAILER_LEVEL%"=="100" (exit /b 1) else (call C:\FD\NODELIST.BAT)')
        check "$what compiles the nodelist after each event exit, and the quit ends the loop with 1" \
          eval '[ "$(cat "$work/written/record")" = "emulator
NODELIST.BAT VASK_LEVEL=(unset) MAILER_LEVEL=20
emulator
NODELIST.BAT VASK_LEVEL=(unset) MAILER_LEVEL=30
emulator" ] && [ "$(cat "$work/written/status")" = 1 ] &&
            holds "$work/written/err" "ON_NO_SESSION failed (mailer level 100): stopping with 1"' ;;
    esac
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
