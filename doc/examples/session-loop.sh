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
#      its .conf) with EXIT after the mailer's line, so that the emulator
#      quits when the mailer exits.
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
#   - when the emulator quits and no history file of the mailer has changed:
#     no session took place (the mailer was quit by hand, say), and VASK is
#     not run, since it would take the last session once more;
#   - when the emulator ends with a status other than 0 (it could not start,
#     or was killed), without running VASK;
#   - after MAX_SESSIONS sessions, when that is not 0;
#   - when VASK fails and STOP_ON_FAILURE is yes.

# The emulator's command line, run by sh once a session.
: "${EMULATOR=dosbox -conf /home/sysop/fido/dosbox.conf -exit}"

# VASK, as the mailer sees its files: FD in the mailer's own DOS form, and
# the host directory of every drive that FD, SETUP.FD and VASK.CFG name
# (one VASK_DRIVE_X line, and its name in the export, for each drive).
: "${VASK=vask}"
: "${VASK_ARGS=}"                  # -Q: no netmail notice after unprotected sessions
: "${FD=C:\\FD}"
: "${VASK_DRIVE_C=/home/sysop/dos/c}"
export FD VASK_DRIVE_C

# The host directory that FD names: its history files (INBOUND.HIS,
# OUTBOUND.HIS) tell whether the emulator's run held a session. Empty: VASK
# runs after every exit of the emulator.
: "${MAILER_DIR=/home/sysop/dos/c/FD}"

# Commands for each outcome, run by sh on the host; empty does nothing. They
# see VASK_LEVEL, the exit level, and VASK_OUTPUT, a file that holds VASK's
# console lines (ended with CR LF).
: "${TOSS=}"                       # 4: password-protected session, its mail is safe to toss
: "${ON_UNPROTECTED=}"             # 3: unprotected session: files moved, notice written
: "${ON_SMALL=}"                   # 2: 100 bytes or fewer, could not be mail
: "${ON_TWIT=}"                    # 1: twit node: files moved to the twit directory
: "${ON_OUTBOUND=}"                # 0: outbound session
: "${ON_FAILURE=}"                 # a runtime error, 98, 99: VASK could not finish

: "${STOP_FILE=/home/sysop/fido/session-loop.stop}"
: "${MAX_SESSIONS=0}"
# After a failure, end the loop (yes), or wait PAUSE seconds and start the
# emulator again (no). The files of a session that VASK could not finish
# still count as new, and go with the next session that VASK finishes.
: "${STOP_ON_FAILURE=yes}"
: "${PAUSE=60}"

say() {
  printf 'session-loop: %s\n' "$*" >&2
}

# A stamp of the mailer's history files: it changes with every session the
# mailer records.
history_stamp() {
  [ -n "$MAILER_DIR" ] || return 0
  cksum "$MAILER_DIR"/*.[Hh][Ii][Ss] 2>/dev/null
}

run_hook() {
  [ -n "$1" ] || return 0
  VASK_LEVEL=$level VASK_OUTPUT=$output sh -c "$1" || say "the command for level $level failed: $1"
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

output=$(mktemp "${TMPDIR:-/tmp}/vask-output.XXXXXX") || exit 1
trap 'rm -f "$output"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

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
  sh -c "$EMULATOR"
  status=$?
  if [ "$status" -ne 0 ]; then
    say "the emulator ended with status $status: stopping, VASK not run"
    exit "$status"
  fi
  if [ -n "$MAILER_DIR" ] && [ "$(history_stamp)" = "$before" ]; then
    say "no session recorded in $MAILER_DIR: stopping, VASK not run"
    exit 0
  fi
  sessions=$((sessions + 1))

  "$VASK" $VASK_ARGS >"$output"
  level=$?
  tr -d '\r' <"$output"

  # A runtime error ends VASK with its DOS code as the exit level, and codes
  # 2, 3 and 4 are also levels of outcomes: look for its line first.
  if grep -q 'Runtime error' "$output"; then
    failed "$(tr -d '\r' <"$output" | grep 'Runtime error')"
    continue
  fi
  if grep -q "Can't find variable FD" "$output"; then
    failed "FD is not set"
    continue
  fi
  case $level in
    99) failed "the netmail directory of SETUP.FD cannot be entered" ;;
    98) failed "VASK.CFG cannot be opened" ;;
    4) run_hook "$TOSS" ;;
    3) run_hook "$ON_UNPROTECTED" ;;
    2) run_hook "$ON_SMALL" ;;
    1) run_hook "$ON_TWIT" ;;
    0) run_hook "$ON_OUTBOUND" ;;
    *) failed "exit level $level" ;;
  esac
done
