#!/usr/bin/env bash
# Builds VASK and runs it on a sample mailer directory: an unprotected
# inbound session from 2:345/67 that delivered two files, one of whose
# names is taken already in the directory for unprotected mail. Each run
# starts from a fresh sample in build/demo, which is mapped to drive D:
# so that the station's paths are DOS paths wherever the clone lies. It
# builds the release preset, which leaves the tests out and so needs no
# GoogleTest: the programs and the compressed manual pages, changelog and
# README, all that cmake --install installs, so that the install it names
# at the end needs no further build.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages --no-tests
cmake --preset release >/dev/null
cmake --build --preset release --target vask vask-station compressed_docs >/dev/null

bin=$PWD/build/release
station=$PWD/build/demo
rm -rf "$station"
mkdir -p "$station"/{fd,netmail,inbound,unprot,twit}
s() { "$bin/vask-station" "$@"; }
s setup "$station/fd/SETUP.FD" --netmail 'D:\NETMAIL\' --inbound 'D:\INBOUND\' \
  --address 2:345/6 --sysop "Joe Sysop"
s config "$station/fd/VASK.CFG" 'D:\UNPROT' 'D:\TWIT' 2:345/666
s history "$station/fd/INBOUND.HIS" "2026-12-22 09:00:00" 2:345/67.0 48213
s history "$station/fd/OUTBOUND.HIS" "2026-12-22 08:30:00" 2:345/1.0 1200
s password "$station/fd/PASSWORD.FD" 2:345/1 SECRET 1
s file "$station/netmail/1.MSG" --text "an older message"
s file "$station/netmail/2.MSG" --text "an older message"
s file "$station/inbound/OLDMAIL.PKT" --attr 0 --text "received in an earlier session"
s file "$station/inbound/0000FFFF.MO0" --text "mail bundle from 2:345/67"
s file "$station/inbound/NODELIST.ZIP" --text "a file from 2:345/67"
s file "$station/unprot/NODELIST.ZIP" --text "kept from an earlier session"

echo "Sample mailer directory: $station, mapped to drive D:"
echo "Before the run, the inbound directory holds:"
(cd "$station/inbound" && "$bin/vask-station" show-attributes *)
echo
echo "What the next run would do, as vask-station check tells it (it changes nothing):"
echo "\$ VASK_DRIVE_D=$station FD='D:\\FD' vask-station check"
(cd "$station" && VASK_DRIVE_D="$station" FD='D:\FD' "$bin/vask-station" check | sed 's/^/  /')
echo
echo "\$ VASK_DRIVE_D=$station FD='D:\\FD' vask"
set +e
(cd "$station" && VASK_DRIVE_D="$station" FD='D:\FD' "$bin/vask" | tr -d '\r')
level=${PIPESTATUS[0]}
set -e
echo "(exit level $level)"
echo
echo "After the run:"
for dir in inbound unprot netmail; do
  echo "  $dir: $(cd "$station/$dir" && ls | tr '\n' ' ')"
done
echo
echo "Attributes left in the inbound directory:"
(cd "$station/inbound" && "$bin/vask-station" show-attributes *)
echo
echo "VASK.LOG:"
tr -d '\r' < "$station/fd/VASK.LOG" | sed 's/^/  /'
echo
echo "The notice $station/netmail/3.MSG:"
"$bin/vask-station" show-notice "$station/netmail/3.MSG" | sed 's/^/  /'
echo
echo "To install what this built (vask, vask-station, their manual pages and the"
echo "documents; after a change of the source, cmake --build --preset release first):"
echo "  cmake --install build/release --prefix /usr/local --strip"
