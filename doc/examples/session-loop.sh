#!/bin/sh
# session-loop.sh: runs a FidoNet mailer in a DOS emulator, and VASK on the
# host after every mail session.
#
# A program inside the emulator cannot start a host program, so the
# mailer's batch file cannot call VASK. This script works with any
# emulator instead:
#
#   1. Set the mailer to exit after every mail session, and end the
#      emulator's start-up batch file (for DOSBox the [autoexec] section of
#      its .conf, see dosbox.conf beside this script) with EXIT after the
#      mailer's line, so that the emulator quits when the mailer exits.
#   2. Run this script in place of the emulator. It starts the emulator;
#      when the emulator has quit, it runs VASK, branches on its exit level
#      and starts the emulator again.
#
# Set the variables below, or give any of them in the environment:
#
#   sh session-loop.sh
#   MAX_SESSIONS=1 STOP_ON_FAILURE=no sh session-loop.sh
#
# The loop ends
#   - when STOP_FILE exists before the emulator is started (touch it while a
#     session runs: that session is still handled, then the loop ends);
#   - when the emulator quits and no history file of the mailer has changed
#     (no session took place: the mailer was quit by hand, or left for an
#     event), unless ON_NO_SESSION is set and succeeds; VASK is not run then,
#     since it would take the last session once more;
#   - when the emulator ends with a status other than 0 (it could not start,
#     or was killed), without running VASK;
#   - after MAX_SESSIONS sessions, when that is not 0;
#   - when VASK fails and STOP_ON_FAILURE is yes;
#   - before the first start, when the emulator's configuration file is
#     missing or its [autoexec] section does not end with EXIT (DOSBox would
#     wait at its prompt for ever).
#
# Sessions VASK has not finished are never left behind. The loop keeps, in
# VASKLOOP.STA beside the history files, one line: the stamp of the history
# files (their cksum, read one after another: checksum and byte count) as
# they were when VASK last finished a session without a failure. Before
# every start of the emulator, and so also when the loop is started again
# after a failure, a history that has moved on since means a session VASK
# has not finished: VASK is run for it first, without starting the
# emulator, and the loop branches on it as after any session. Otherwise the
# next session's closing pass would clear that session's files, and TOSS
# would take the files of an unprotected session. With no VASKLOOP.STA yet
# the station is taken as settled: the present stamp is written there and
# VASK is not run. A session VASK is run for again gets its notice and log
# lines again.

# The emulator's command line, run by sh once a session.
: "${EMULATOR=dosbox -conf /home/sysop/fido/dosbox.conf}"
# Its configuration files, one a line, checked before the first start
# (DOSBox waits for ever on a missing one, or on an [autoexec] section
# without EXIT). Unset: the files after -conf in EMULATOR (names without
# blanks); empty: none is checked.
if [ -z "${EMULATOR_CONF+set}" ]; then
  EMULATOR_CONF=$(
    set -f
    # shellcheck disable=SC2086 # the command line's words, as sh splits them
    set -- $EMULATOR
    while [ $# -gt 1 ]; do
      if [ "$1" = -conf ]; then
        printf '%s\n' "$2" | sed "s/^[\"']//; s/[\"']\$//"
        shift
      fi
      shift
    done
  )
fi

# VASK, as the mailer sees its files: FD in the mailer's own DOS form, and
# the host directory of every drive that FD, SETUP.FD and VASK.CFG name
# (one VASK_DRIVE_X line, and its name in the export, for each drive).
: "${VASK=vask}"
: "${VASK_ARGS=}"                  # -Q: no netmail notice after unprotected sessions
: "${FD=C:\\FD}"
: "${VASK_DRIVE_C=/home/sysop/dos/c}"
export FD VASK_DRIVE_C

# The host directory that FD names: its history files (INBOUND.HIS,
# OUTBOUND.HIS) tell whether the emulator's run held a session, and the
# loop keeps VASKLOOP.STA there. Empty: VASK runs after every exit of the
# emulator, and no session is run again.
: "${MAILER_DIR=/home/sysop/dos/c/FD}"

# The host file into which the emulator's start-up batch writes the
# mailer's errorlevel (dosbox.conf: C:\FD\MAILER.LVL). The loop deletes it
# before every start and reads it after; every command below sees its first
# line, without CR LF and blanks, as MAILER_LEVEL (empty when there is no
# file, or the session was held before the loop started).
: "${MAILER_LEVEL_FILE=${MAILER_DIR:+$MAILER_DIR/MAILER.LVL}}"

# Commands for each outcome, run by sh on the host; empty does nothing. They
# see VASK_LEVEL, the exit level, VASK_OUTPUT, a file that holds VASK's
# console lines (ended with CR LF), and MAILER_LEVEL.
# The tosser, a DOS program, runs by starting the emulator again with a
# configuration of its own (see dosbox.conf):
#   TOSS='dosbox -conf /home/sysop/fido/toss.conf'
: "${TOSS=}"                       # 4: password-protected session, its mail is safe to toss
: "${ON_UNPROTECTED=}"             # 3: unprotected session: files moved, notice written
: "${ON_SMALL=}"                   # 2: 100 bytes or fewer, could not be mail
: "${ON_TWIT=}"                    # 1: twit node: files moved to the twit directory
: "${ON_OUTBOUND=}"                # 0: outbound session
: "${ON_FAILURE=}"                 # a runtime error, 98, 99, "Could not move": VASK could not finish
# The emulator quit without a new session (an event exit, say: branch on
# MAILER_LEVEL; VASK_LEVEL is empty). The loop starts the emulator again
# when the command exits with 0, and ends when it fails or is empty.
: "${ON_NO_SESSION=}"

: "${STOP_FILE=/home/sysop/fido/session-loop.stop}"
: "${MAX_SESSIONS=0}"
# After a failure, end the loop (yes), or wait PAUSE seconds and run VASK
# again for that session, until it finishes; only then is the emulator
# started again (no).
: "${STOP_ON_FAILURE=yes}"
: "${PAUSE=60}"

state_file=${MAILER_DIR:+$MAILER_DIR/VASKLOOP.STA}

say() {
  printf 'session-loop: %s\n' "$*" >&2
}

# A stamp of the mailer's history files: it changes with every session the
# mailer records. Empty when there are none.
history_stamp() {
  [ -n "$MAILER_DIR" ] || return 0
  set -- "$MAILER_DIR"/*.[Hh][Ii][Ss]
  [ -e "$1" ] || return 0
  cat "$@" | cksum
}

# The emulator's [autoexec] sections, as DOSBox joins them from its files:
# their last command must be EXIT. DOSBox trims every line and skips empty
# lines and those that begin with # or %.
check_emulator_conf() {
  [ -n "$EMULATOR_CONF" ] || return 0
  old_ifs=$IFS
  IFS='
'
  set -f
  # shellcheck disable=SC2086 # one file a line
  set -- $EMULATOR_CONF
  set +f
  IFS=$old_ifs
  for conf in "$@"; do
    if [ ! -f "$conf" ]; then
      say "the emulator's configuration file $conf does not exist: stopping, the emulator not started (DOSBox would wait at its prompt)"
      exit 1
    fi
  done
  last=$(awk '
    FNR == 1 { autoexec = 0 }
    { sub(/\r$/, ""); gsub(/^[ \t]+|[ \t]+$/, "") }
    $0 == "" || /^[#%]/ { next }
    /^\[/ { autoexec = (tolower($0) ~ /^\[autoexec\]/); next }
    autoexec { last = $0 }
    END { print last }' "$@")
  case $(printf '%s' "$last" | tr '[:upper:]' '[:lower:]') in
    exit | @exit | "exit "* | "@exit "*) ;;
    *)
      say "the [autoexec] section of $* does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)"
      exit 1
      ;;
  esac
}

record_state() {
  if ! { printf '%s\n' "$1" >"$state_file.new" && mv -f "$state_file.new" "$state_file"; }; then
    rm -f "$state_file.new"
    say "$state_file cannot be written: stopping"
    exit 1
  fi
}

run_hook() {
  [ -n "$1" ] || return 0
  VASK_LEVEL=$level VASK_OUTPUT=$output MAILER_LEVEL=$mailer_level sh -c "$1" ||
    say "the command for level $level failed: $1"
}

failed() {
  say "VASK failed ($1); nothing of the session is tossed"
  run_hook "$ON_FAILURE"
  if [ "$STOP_ON_FAILURE" = yes ]; then
    say "stopping: look at the console lines above, then start the loop again"
    exit 1
  fi
  sleep "$PAUSE"
}

# Runs VASK for the session the history files end with, and branches on it.
handle_session() {
  stamp=$(history_stamp)
  # shellcheck disable=SC2086 # the switches, one word each
  "$VASK" $VASK_ARGS >"$output"
  level=$?
  tr -d '\r' <"$output"

  # A runtime error ends VASK with its DOS code as the exit level, and codes
  # 2, 3 and 4 are also levels of outcomes: look for its line first.
  if grep -q 'Runtime error' "$output"; then
    failed "$(tr -d '\r' <"$output" | grep 'Runtime error')"
    return
  fi
  if grep -q "Can't find variable FD" "$output"; then
    failed "FD is not set"
    return
  fi
  # A file that stays in the inbound directory stays new: the next
  # session's closing pass would clear it, and TOSS would take it.
  if grep -q 'Could not move' "$output"; then
    failed "$(tr -d '\r' <"$output" | sed -n 's/^Could not move //p' | tr '\n' ' ')could not be moved"
    return
  fi
  case $level in
    99) failed "the netmail directory of SETUP.FD cannot be entered"; return ;;
    98) failed "VASK.CFG cannot be opened"; return ;;
    [0-4]) ;;
    *) failed "exit level $level"; return ;;
  esac
  [ -z "$state_file" ] || record_state "$stamp"
  case $level in
    4) run_hook "$TOSS" ;;
    3) run_hook "$ON_UNPROTECTED" ;;
    2) run_hook "$ON_SMALL" ;;
    1) run_hook "$ON_TWIT" ;;
    0) run_hook "$ON_OUTBOUND" ;;
  esac
}

check_emulator_conf

output=$(mktemp "${TMPDIR:-/tmp}/vask-output.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$state_file" ] && [ ! -e "$state_file" ]; then
  record_state "$(history_stamp)"
  say "no $state_file yet: the station is taken as settled (the history's present stamp written there, VASK not run)"
fi

mailer_level=
level=
sessions=0
while :; do
  if [ -e "$STOP_FILE" ]; then
    say "$STOP_FILE exists: stopping (remove it to run the loop again)"
    exit 0
  fi
  if [ "$MAX_SESSIONS" -gt 0 ] && [ "$sessions" -ge "$MAX_SESSIONS" ]; then
    exit 0
  fi

  before=$(history_stamp)
  if [ -n "$state_file" ] && [ "$before" != "$(cat "$state_file")" ]; then
    say "the history in $MAILER_DIR has moved on since VASK last finished a session: running VASK for it before the emulator starts"
    handle_session
    continue
  fi

  if [ -n "$MAILER_LEVEL_FILE" ]; then
    rm -f "$MAILER_LEVEL_FILE"
    if [ -e "$MAILER_LEVEL_FILE" ]; then
      say "$MAILER_LEVEL_FILE cannot be deleted: stopping, the emulator not started"
      exit 1
    fi
  fi
  sh -c "$EMULATOR"
  status=$?
  mailer_level=
  if [ -n "$MAILER_LEVEL_FILE" ] && [ -f "$MAILER_LEVEL_FILE" ]; then
    mailer_level=$(sed -n '1{s/\r$//; s/^[[:blank:]]*//; s/[[:blank:]]*$//; p;}' "$MAILER_LEVEL_FILE")
  fi
  if [ "$status" -ne 0 ]; then
    say "the emulator ended with status $status: stopping, VASK not run"
    exit "$status"
  fi
  if [ -n "$MAILER_DIR" ] && [ "$(history_stamp)" = "$before" ]; then
    if [ -z "$ON_NO_SESSION" ]; then
      say "no session recorded in $MAILER_DIR: stopping, VASK not run"
      exit 0
    fi
    level=
    : >"$output"
    if ! VASK_LEVEL='' VASK_OUTPUT=$output MAILER_LEVEL=$mailer_level sh -c "$ON_NO_SESSION"; then
      say "no session recorded in $MAILER_DIR, and ON_NO_SESSION failed (mailer level ${mailer_level:-unknown}): stopping, VASK not run"
      exit 0
    fi
    continue
  fi
  sessions=$((sessions + 1))
  handle_session
done
