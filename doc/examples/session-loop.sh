#!/bin/sh
# session-loop.sh: runs a FidoNet mailer in a DOS emulator, and VASK on the
# host after every mail session. doc/emulator.md is its guide.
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
# Set the variables below, and the commands in the section after them, or
# give any of them in the environment, which wins:
#
#   sh session-loop.sh
#   MAX_SESSIONS=1 STOP_ON_FAILURE=no sh session-loop.sh
#
# A session is a new last record in the mailer's history files
# (INBOUND.HIS, OUTBOUND.HIS): `vask-station session-stamp` reads the last
# records of each, as VASK reads them, and tells whether there is one that
# VASK has not finished. A history that the mailer trimmed or emptied holds
# no new last record, and so no session.
#
# The loop ends
#   - when STOP_FILE exists before the emulator is started (touch it while a
#     session runs: that session is still handled, then the loop ends);
#   - when the emulator quits without a session (the mailer was quit by
#     hand, or left for an event), unless ON_NO_SESSION is set and
#     succeeds; VASK is not run then, since it would take the last session
#     once more; a failing ON_NO_SESSION ends the loop with 1;
#   - after MAX_SESSIONS sessions, when that is not 0;
#   - on a failure: when the emulator ends with a status other than 0 (it
#     could not start, or was killed), without running VASK; when VASK
#     fails and STOP_ON_FAILURE is yes, or when it has failed 1 +
#     MAX_RETRIES times in a row for one session; when the history gained
#     more than one session since VASK last finished one (one run of VASK
#     judges only the last, and would take the others' files for its own:
#     all are held, VASK is not run, nothing is tossed); when the history or
#     VASKLOOP.STA cannot be read (a mistyped or unset FD, a history file
#     with a record cut short); when VASKLOOP.STA cannot be written, or does
#     not read back as written; before the first start, when the
#     emulator's configuration file is missing or its [autoexec] section
#     does not end with EXIT (DOSBox would wait at its prompt for ever).
# Every stop on a failure runs ON_FAILURE, and says why on standard error.
# The loop ends with 0 on a stop file, MAX_SESSIONS, or an exit without a
# session and no ON_NO_SESSION; with the emulator's status when that is not
# 0; and with 1 otherwise.
#
# Sessions VASK has not finished are never left behind. The loop keeps, in
# VASKLOOP.STA beside the history files, one line: the stamp of the last
# record of each history file (its session time, remote and bytes
# received) when VASK last finished a session without a failure. Before
# every start of the emulator, and so also when the loop is started again
# after a failure, a session the stamp has not seen is one VASK has not
# finished: VASK is run for it first, without starting the emulator, and
# the loop branches on it as after any session. Otherwise the next
# session's closing pass would clear that session's files, and TOSS would
# take the files of an unprotected session. With no VASKLOOP.STA yet, the
# inbound directory tells: when it holds new files, VASK is run for the
# last session first (`vask-station check` foresees what that run does, and
# the loop says it); when it holds none, the station is taken as settled,
# and the present stamp is written there without a run. A session VASK is
# run for again gets its notice and log lines again.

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
# DOSBox's sound library opens the sound device even when dosbox.conf has
# no sound, and writes ALSA's errors where there is none: dummy opens none.
: "${SDL_AUDIODRIVER=dummy}"
export SDL_AUDIODRIVER

# VASK, as the mailer sees its files: FD in the mailer's own DOS form, and
# the host directory of every drive that FD, SETUP.FD and VASK.CFG name
# (one VASK_DRIVE_X line, and its name in the export, for each drive).
: "${VASK=vask}"
: "${VASK_ARGS=}"                  # -Q: no netmail notice after unprotected sessions
: "${FD=C:\\FD}"
: "${VASK_DRIVE_C=/home/sysop/dos/c}"
export FD VASK_DRIVE_C
# The station tool, which reads the history files as VASK does.
: "${VASK_STATION=vask-station}"

# The host directory that FD names: the loop keeps VASKLOOP.STA there.
# Empty: VASK runs after every exit of the emulator, and no session is run
# again.
: "${MAILER_DIR=/home/sysop/dos/c/FD}"

# The host file into which the emulator's start-up batch writes the
# mailer's errorlevel (dosbox.conf: C:\FD\MAILER.LVL). The loop deletes it
# before every start and reads it after; every command below sees its first
# line, without CR LF and blanks, as MAILER_LEVEL (empty when there is no
# file, or the session was held before the loop started).
: "${MAILER_LEVEL_FILE=${MAILER_DIR:+$MAILER_DIR/MAILER.LVL}}"

# The file the emulator's own output is appended to, a line with the time
# before each start. Empty: it comes out with the loop's.
: "${EMULATOR_LOG=${MAILER_DIR:+$MAILER_DIR/EMULATOR.LOG}}"

: "${STOP_FILE=/home/sysop/fido/session-loop.stop}"
: "${MAX_SESSIONS=0}"
# After a failure, end the loop (yes), or wait PAUSE seconds and run VASK
# again for that session, at most MAX_RETRIES times; only when it finishes
# is the emulator started again (no).
: "${STOP_ON_FAILURE=yes}"
: "${PAUSE=60}"
: "${MAX_RETRIES=3}"

# The commands for each outcome, run by sh on the host. They see
# VASK_LEVEL, the exit level, VASK_OUTPUT, a file that holds VASK's console
# lines (ended with CR LF), MAILER_LEVEL, EMULATOR_LOG and, for ON_FAILURE,
# FAILURE: what failed, as the loop's line on standard error says it.
#
# Write each command between the single quotes of its line, as you would
# type it at a shell prompt (a ' in it as '\''): it is kept as written, and
# $VASK_LEVEL and the others are read when it runs. Empty does nothing. A
# command given in the environment wins over its line. For example
#   TOSS='dosbox -conf /home/sysop/fido/toss.conf'
#   ON_NO_SESSION='case $MAILER_LEVEL in 10 | 20 | 30) nodelist-compile ;; *) exit 1 ;; esac'
for name in TOSS ON_UNPROTECTED ON_SMALL ON_TWIT ON_OUTBOUND ON_FAILURE ON_NO_SESSION; do
  eval "given_$name=\${$name+set} environment_$name=\${$name-}"
done
# 4: password-protected session, its mail is safe to toss. The tosser, a
# DOS program, runs by starting the emulator again with a configuration of
# its own (see dosbox.conf).
TOSS=''
# 3: unprotected session: files moved, notice written.
ON_UNPROTECTED=''
# 2: 100 bytes or fewer, could not be mail.
ON_SMALL=''
# 1: twit node: files moved to the twit directory.
ON_TWIT=''
# 0: outbound session.
ON_OUTBOUND=''
# VASK could not finish (a runtime error, 98, 99, "Could not move"), or the
# loop stops on another failure (VASK_LEVEL is empty then): FAILURE says
# what failed.
ON_FAILURE=''
# The emulator quit without a new session (an event exit, say: branch on
# MAILER_LEVEL; VASK_LEVEL is empty). The loop starts the emulator again
# when the command exits with 0, and ends when it fails (with 1) or is
# empty (with 0).
ON_NO_SESSION=''
for name in TOSS ON_UNPROTECTED ON_SMALL ON_TWIT ON_OUTBOUND ON_FAILURE ON_NO_SESSION; do
  eval "[ -z \"\$given_$name\" ] || $name=\$environment_$name"
done

state_file=${MAILER_DIR:+$MAILER_DIR/VASKLOOP.STA}

say() {
  printf 'session-loop: %s\n' "$*" >&2
}

# Runs a command with what it sees: $1 the command, $2 its name.
run_hook() {
  [ -n "$1" ] || return 0
  VASK_LEVEL=$level VASK_OUTPUT=$output MAILER_LEVEL=$mailer_level EMULATOR_LOG=$EMULATOR_LOG FAILURE=$failure \
    sh -c "$1" || if [ -n "$level" ]; then say "the command for level $level failed: $1"; else say "the command $2 failed: $1"; fi
}

# Ends the loop on a failure: says why, runs ON_FAILURE, and exits with $2
# (1 when not given).
stop_failed() {
  failure=$1
  say "$failure"
  run_hook "$ON_FAILURE" ON_FAILURE
  exit "${2:-1}"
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
      stop_failed "the emulator's configuration file $conf does not exist: stopping, the emulator not started (DOSBox would wait at its prompt)"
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
      stop_failed "the [autoexec] section of $* does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)"
      ;;
  esac
}

# Asks whether the history ends with a session that VASKLOOP.STA has not
# seen: sets stamp to the history's present stamp, and unseen to yes or no.
# More than one such session, or a history or a state that cannot be read,
# stops the loop: one run of VASK cannot finish the sessions, or the loop
# cannot tell whether a session is unfinished.
find_unseen_session() {
  stamp=$("$VASK_STATION" session-stamp --since "$state_file")
  case $? in
    0) unseen=yes ;;
    1) unseen=no ;;
    4)
      stop_failed "more than one session in $MAILER_DIR since VASK last finished one ($VASK_STATION session-stamp said which above): holding them all, VASK not run, nothing tossed (one run of VASK judges only the last session, and would take the others' files for its own): stopping, the emulator not started"
      ;;
    *)
      stop_failed "cannot tell from $MAILER_DIR and $state_file whether a session is unfinished ($VASK_STATION session-stamp said why above): stopping, the emulator not started"
      ;;
  esac
}

# With no VASKLOOP.STA yet: sets stamp to the history's present stamp, and
# unseen to yes when the inbound directory holds new files, which may be a
# session VASK has not judged.
find_new_files() {
  stamp=$("$VASK_STATION" session-stamp --new-files)
  case $? in
    0) unseen=yes ;;
    1) unseen=no ;;
    *)
      stop_failed "cannot read the history in $MAILER_DIR ($VASK_STATION session-stamp said why above): stopping, the emulator not started"
      ;;
  esac
}

# Writes the stamp into VASKLOOP.STA, and reads it back: a state the loop
# cannot read back would have it run VASK for the same session again and
# again.
record_state() {
  if ! { printf '%s\n' "$1" >"$state_file.new" && mv -f "$state_file.new" "$state_file"; }; then
    rm -f "$state_file.new"
    stop_failed "$state_file cannot be written: stopping"
  fi
  if [ "$(cat "$state_file" 2>/dev/null)" != "$1" ]; then
    stop_failed "$state_file does not read back as the stamp just written there (is it a folder, or not readable?): stopping"
  fi
}

failed() {
  failure="VASK failed ($1); nothing of the session is tossed"
  say "$failure"
  run_hook "$ON_FAILURE" ON_FAILURE
  if [ "$STOP_ON_FAILURE" = yes ]; then
    say "stopping: look at the console lines above, then start the loop again"
    exit 1
  fi
  if [ "$runs" -gt "$MAX_RETRIES" ]; then
    say "VASK has failed $runs times in a row for this session: stopping, the emulator not started (look at the console lines above, then start the loop again)"
    exit 1
  fi
  sleep "$PAUSE"
}

# VASK's own lines, where VASK begins them: no file's name begins a line
# ("Moving NAME"). A runtime error's line begins a line of its own, or
# follows the remote's address that begins the session's line.
runtime_error_line() {
  tr -d '\r' <"$output" | grep -E '^([0-9]+:[0-9]+/[0-9]+\.[0-9]+ )?Runtime error [0-9]{3} at ' | head -n 1
}

# Runs VASK for the session the history files end with, and branches on it;
# stamp is the history's stamp as VASK finds it.
handle_session() {
  # However the history and the state came to disagree, VASK runs a few
  # times at most without the emulator in between.
  if [ "$runs" -gt "$MAX_RETRIES" ]; then
    stop_failed "VASK has run $runs times in a row without the emulator in between, and $MAILER_DIR still holds a session it has not finished: stopping"
  fi
  runs=$((runs + 1))
  failure=
  # shellcheck disable=SC2086 # the switches, one word each
  "$VASK" $VASK_ARGS >"$output"
  level=$?
  tr -d '\r' <"$output"

  # A runtime error ends VASK with its DOS code as the exit level, and codes
  # 2, 3 and 4 are also levels of outcomes: look for its line first.
  why=$(runtime_error_line)
  if [ -n "$why" ]; then
    failed "$(printf '%s' "$why" | sed 's/^.*\(Runtime error\)/\1/')"
    return
  fi
  if tr -d '\r' <"$output" | grep -q "^Can't find variable FD"; then
    failed "FD is not set"
    return
  fi
  # A file that stays in the inbound directory stays new: the next
  # session's closing pass would clear it, and TOSS would take it.
  names=$(tr -d '\r' <"$output" | sed -n 's/^Could not move //p' | tr '\n' ' ')
  if [ -n "$names" ]; then
    failed "${names}could not be moved"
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
    4) run_hook "$TOSS" TOSS ;;
    3) run_hook "$ON_UNPROTECTED" ON_UNPROTECTED ;;
    2) run_hook "$ON_SMALL" ON_SMALL ;;
    1) run_hook "$ON_TWIT" ON_TWIT ;;
    0) run_hook "$ON_OUTBOUND" ON_OUTBOUND ;;
  esac
}

mailer_level=
level=
failure=
# The file of VASK's console lines, made first: ON_FAILURE reads it at
# every stop on a failure, also before VASK ran (then it is empty).
if ! output=$(mktemp "${TMPDIR:-/tmp}/vask-output.XXXXXX"); then
  output=/dev/null
  stop_failed "no file for VASK's console lines can be made in ${TMPDIR:-/tmp}: stopping, the emulator not started"
fi
trap 'rm -f "$output"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

value=
for name in MAX_SESSIONS MAX_RETRIES; do
  eval "value=\$$name"
  case $value in
    '' | *[!0-9]*)
      stop_failed "$name is not a number ($value): stopping, the emulator not started"
      ;;
  esac
done
check_emulator_conf

if [ -n "$EMULATOR_LOG" ] && ! printf "" >>"$EMULATOR_LOG"; then
  stop_failed "the emulator's log $EMULATOR_LOG cannot be written: stopping, the emulator not started"
fi

sessions=0
# VASK's runs since the emulator last started.
runs=0
while :; do
  if [ -e "$STOP_FILE" ]; then
    say "$STOP_FILE exists: stopping (remove it to run the loop again)"
    exit 0
  fi
  if [ "$MAX_SESSIONS" -gt 0 ] && [ "$sessions" -ge "$MAX_SESSIONS" ]; then
    exit 0
  fi
  # A failure before VASK runs again is none of VASK's.
  level=
  failure=
  : >"$output"

  if [ -n "$state_file" ] && [ ! -e "$state_file" ]; then
    find_new_files
    if [ "$unseen" = yes ]; then
      # shellcheck disable=SC2086 # the switches, one word each
      prediction=$("$VASK_STATION" check $VASK_ARGS 2>/dev/null | tr -d '\r' | sed -n 's/^Next run: //p' | head -n 1)
      say "no $state_file yet, and the inbound directory holds new files VASK may not have judged: running VASK for the last session first, before the emulator starts${prediction:+ (vask-station check foresees: $prediction)}"
      handle_session
      continue
    fi
    record_state "$stamp"
    say "no $state_file yet, and no new file in the inbound directory: the station is taken as settled (the history's present stamp written there, VASK not run)"
  elif [ -n "$state_file" ]; then
    find_unseen_session
    if [ "$unseen" = yes ]; then
      say "the history in $MAILER_DIR ends with a session VASK has not finished: running VASK for it before the emulator starts"
      handle_session
      continue
    fi
  fi

  if [ -n "$MAILER_LEVEL_FILE" ]; then
    rm -f "$MAILER_LEVEL_FILE"
    if [ -e "$MAILER_LEVEL_FILE" ]; then
      stop_failed "$MAILER_LEVEL_FILE cannot be deleted: stopping, the emulator not started"
    fi
  fi
  runs=0
  if [ -n "$EMULATOR_LOG" ]; then
    if ! printf '== %s: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$EMULATOR" >>"$EMULATOR_LOG"; then
      stop_failed "the emulator's log $EMULATOR_LOG cannot be written: stopping, the emulator not started"
    fi
    sh -c "$EMULATOR" >>"$EMULATOR_LOG" 2>&1
  else
    sh -c "$EMULATOR"
  fi
  status=$?
  mailer_level=
  if [ -n "$MAILER_LEVEL_FILE" ] && [ -f "$MAILER_LEVEL_FILE" ]; then
    mailer_level=$(sed -n '1{s/\r$//; s/^[[:blank:]]*//; s/[[:blank:]]*$//; p;}' "$MAILER_LEVEL_FILE")
  fi
  if [ "$status" -ne 0 ]; then
    stop_failed "the emulator ended with status $status: stopping, VASK not run${EMULATOR_LOG:+ (its output is in $EMULATOR_LOG)}" "$status"
  fi
  if [ -n "$state_file" ]; then
    find_unseen_session
    if [ "$unseen" = no ]; then
      if [ -z "$ON_NO_SESSION" ]; then
        say "no session recorded in $MAILER_DIR: stopping, VASK not run"
        exit 0
      fi
      : >"$output"
      if ! VASK_LEVEL='' VASK_OUTPUT=$output MAILER_LEVEL=$mailer_level EMULATOR_LOG=$EMULATOR_LOG sh -c "$ON_NO_SESSION"; then
        say "no session recorded in $MAILER_DIR, and ON_NO_SESSION failed (mailer level ${mailer_level:-unknown}): stopping with 1, VASK not run"
        exit 1
      fi
      continue
    fi
  fi
  sessions=$((sessions + 1))
  handle_session
done
