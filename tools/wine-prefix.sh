#!/usr/bin/env bash
# The wine prefix the Windows build's tests run in, kept in the build tree
# (never ~/.wine), made without a display and without asking anything.
#   wine-prefix.sh create PREFIX DRIVES  makes the prefix once, with drive
#       letters M: and N: as links to DRIVES/m and DRIVES/n, for the tests
#       of drive letters
#   wine-prefix.sh start PREFIX   keeps a wineserver up for the test run
#   wine-prefix.sh stop PREFIX    ends it
set -euo pipefail
command=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
# No Mono or Gecko installer is offered: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$command" in
  create)
    drives=$3
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
    for letter in m n; do
      mkdir -p "$drives/$letter"
      ln -sfn "$drives/$letter" "$WINEPREFIX/dosdevices/$letter:"
    done
    touch "$WINEPREFIX/.vask-ready"
    ;;
  # Its output goes nowhere: the server stays up after this script ends,
  # and must not hold the test runner's pipe open. A server that is up
  # already (the build's test discovery started one) serves as well.
  # Wine's own services (services.exe, winedevice.exe) are started here
  # too, by a boot with its output sent nowhere: started by the first test
  # instead, they would keep that test's output pipe open, and the test
  # runner would wait for it to the end.
  start)
    wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop) wineserver -k || true ;;
  *) echo "usage: wine-prefix.sh create|start|stop PREFIX [DRIVES]" >&2; exit 2 ;;
esac
