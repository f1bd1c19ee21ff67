# The checks of a test script, sourced by it. check DESCRIPTION COMMAND...
# counts a pass when the command succeeds and names the check otherwise;
# finish SUBJECT says how many of each and fails when any check failed.
passes=0
failures=0

check() {  # description, then a command that succeeds when it holds
  local what=$1
  shift
  if "$@"; then passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

finish() {  # what the script checked
  echo "$1: $passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
