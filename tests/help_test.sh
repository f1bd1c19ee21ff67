#!/usr/bin/env bash
# The usage that vask --help prints, as the operator reads it on each host:
# every line ends with CR LF, the variables are shown as that host's shell
# sets them (FD=DIR and VASK_DRIVE_X=DIR on POSIX; set FD=C:\FD and set
# VASK_DRIVE_C=... in cmd on Windows, which reads VASK_DRIVE_X too), and
# the exit levels it lists are those of vask(1).
#
#   bash tests/help_test.sh SOURCE_DIR VASK_BINARY posix
#   bash tests/help_test.sh SOURCE_DIR VASK_EXE windows WINE_PREFIX
set -euo pipefail
source_dir=$(cd "$1" && pwd)
vask=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
host=$3
work=$(mktemp -d /tmp/vt-help-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/support/checks.sh"
shows() { grep -qF -- "$1" "$work/lines"; }
never_shows() { ! grep -qE -- "$1" "$work/lines"; }

status=0
if [ "$host" = windows ]; then
  export WINEPREFIX=$(cd "$4" && pwd) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  (cd "$work" && wine "$vask" --help </dev/null >"$work/out" 2>"$work/err") || status=$?
else
  (cd "$work" && env -u FD "$vask" --help </dev/null >"$work/out" 2>"$work/err") || status=$?
fi
tr -d '\r' <"$work/out" >"$work/lines"

check "vask --help exits with 0 (it gave $status)" [ "$status" -eq 0 ]
check "vask --help writes nothing on standard error" [ ! -s "$work/err" ]
check "every line of the usage ends with CR LF" \
  eval '[ -s "$work/out" ] && [ -z "$(sed -n "/\r\$/!p" "$work/out")" ]'
check "the usage names the drive variables" shows "VASK_DRIVE_X"
if [ "$host" = windows ]; then
  check "the usage sets FD as cmd does" shows 'set FD=C:\FD'
  check "the usage maps a drive as cmd does" shows 'set VASK_DRIVE_C=D:\DOSBOX\C'
  check "the usage says what a letter no variable maps is" shows "the system's own drive"
  check "the usage shows no POSIX spelling" never_shows "FD=(DIR|')|VASK_DRIVE_[A-Z]=(DIR|/)"
else
  check "the usage sets FD as the shell does" shows "FD=DIR"
  check "the usage maps a drive as the shell does" shows "VASK_DRIVE_X=DIR"
  check "the usage gives an example for a mailer in an emulator" shows "VASK_DRIVE_C=/home/sysop/dos/c FD='C:\FD' vask"
  check "the usage shows no cmd spelling" never_shows "set (FD|VASK_DRIVE_[A-Z])="
fi

# The levels the usage lists are the outcomes of vask(1)'s exit status.
help_levels=$(sed -n '/^Exit levels:/,/^$/p' "$work/lines" | sed -n 's/^  \([0-9]\+\) .*/\1/p' | sort -n | tr '\n' ' ')
manual_levels=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/doc/vask.1" | sed -n '/^\.RS/q; s/^\.B \([0-9]\+\)$/\1/p' |
  sort -n | tr '\n' ' ')
check "the usage lists the exit levels of vask(1) (${manual_levels% }; it lists ${help_levels% })" \
  eval '[ -n "$help_levels" ] && [ "$help_levels" = "$manual_levels" ]'

finish "vask --help on $host"
