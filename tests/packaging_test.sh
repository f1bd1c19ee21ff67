#!/usr/bin/env bash
# The manual pages, the installed tree and the Debian package: the release
# preset is built in a tree of its own, installed with cmake --install and
# packed by cpack; lintian finds no error and no warning in the package;
# the tree the package installs holds stripped, hardened binaries,
# compressed manual pages that man reads without a warning, and the doc
# folder with the operator's README and its examples, which work as they
# say (the logrotate snippet is run by logrotate).
#
#   bash tests/packaging_test.sh SOURCE_DIR BUILD_DIR
# The release tree is BUILD_DIR/packaging.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
pkg_build=$build_dir/packaging
work=$(mktemp -d /tmp/vt-pkg-XXXXXX)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/support/checks.sh"
holds() { grep -qF -- "$2" "$1"; }
no_warnings() {  # page: groff and man render it without a word on standard error
  local said
  said=$( { groff -ww -man -Tutf8 <(zcat -f "$1") >/dev/null; MANWIDTH=80 man --warnings -l "$1" >/dev/null; } 2>&1)
  [ -z "$said" ] || { echo "$1:"; echo "$said"; return 1; }
}
has_sections() {  # page section...
  local page=$1 section text
  text=$(zcat -f "$page")
  shift
  for section in "$@"; do
    grep -q "^\.SH \"\?$section\"\?\$" <<<"$text" || { echo "$page lacks $section"; return 1; }
  done
}

# The pages as written.
check "vask.1 renders without warnings" no_warnings "$source_dir/doc/vask.1"
check "vask-station.1 renders without warnings" no_warnings "$source_dir/src/station/vask-station.1"
check "vask.1 has its sections" has_sections "$source_dir/doc/vask.1" \
  NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES DIAGNOSTICS "DOS EMULATORS" EXAMPLES "SEE ALSO"
check "vask-station.1 has its sections" has_sections "$source_dir/src/station/vask-station.1" \
  NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"

# The full troubleshooting table (doc/troubleshooting.md) and the manual
# page name the same runtime errors, the manual's exit status section lists
# every one, and the README's first rows are among them.
runtime_codes() { grep -o 'Runtime error [0-9][0-9, ]*' | grep -o '[0-9]\+' | sed 's/^0*//' | sort -n | uniq; }
table_codes=$(sed -n '/^## What you see/,/^## /p' "$source_dir/doc/troubleshooting.md" | grep '^|' | runtime_codes)
readme_codes=$(sed -n '/^## Troubleshooting/,/^## /p' "$source_dir/README.md" | grep '^|' | runtime_codes)
diagnostics_codes=$(sed -n '/^\.SH DIAGNOSTICS/,/^\.SH /p' "$source_dir/doc/vask.1" | runtime_codes)
exit_codes=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/doc/vask.1" | sed -n '/^\.RS/,/^\.RE/p' |
  sed -n 's/^\.B \([0-9]\+\)$/\1/p' | sort -n | uniq)
check "doc/troubleshooting.md's table lists runtime errors" [ "$(wc -w <<<"$table_codes")" -ge 10 ]
check "the manual's diagnostics name the runtime errors of doc/troubleshooting.md ($(echo $table_codes))" \
  [ "$table_codes" = "$diagnostics_codes" ]
check "the manual's exit status lists every runtime error of doc/troubleshooting.md (it lists $(echo $exit_codes))" \
  [ "$table_codes" = "$exit_codes" ]
readme_levels=$(sed -n '/^| Level | Meaning |$/,/^$/s/^| \([0-9]\+\) |.*/\1/p' "$source_dir/README.md" | sort -n | uniq)
manual_levels=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/doc/vask.1" | sed -n '/^\.RS/q; s/^\.B \([0-9]\+\)$/\1/p' |
  sort -n | uniq)
check "the README's table of levels ($(echo $readme_levels)) gives the outcomes of vask(1)'s exit status ($(echo $manual_levels))" \
  eval '[ -n "$readme_levels" ] && [ "$readme_levels" = "$manual_levels" ]'
check "the README's troubleshooting rows ($(echo $readme_codes)) are rows of doc/troubleshooting.md" \
  eval '[ -n "$readme_codes" ] && [ -z "$(comm -23 <(echo "$readme_codes" | sort) <(echo "$table_codes" | sort))" ]'

# The batch and shell examples of the README and of the manual page are the
# same lines, and every label the batch example jumps to is defined.
readme_batch() { sed -n '/^    :MAILER$/,/^    :STOP$/s/^    //p' "$source_dir/README.md"; }
# The lines of a manual page's example as they print: its escapes undone.
unescaped() { sed -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\(rs/\\/g'; }
manual_batch() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source_dir/doc/vask.1" | sed -n '/^:MAILER$/,/^:STOP$/p' | unescaped
}
# The shell example: from its first line to the end of the indented block.
readme_shell() {
  awk '$0 == "    out=$(FD=/srv/fido/fd vask)" { on = 1 } on && !/^    / { exit } on { print substr($0, 5) }' \
    "$source_dir/README.md"
}
manual_shell() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source_dir/doc/vask.1" | sed -n '/^out=\$(FD=/,/^\.fi$/p' | sed '$d' |
    unescaped
}
labels_defined() {  # a batch file on standard input
  local lines jumps
  lines=$(cat)
  jumps=$(grep -oiE 'GOTO [A-Z0-9_]+' <<<"$lines" | awk '{ print toupper($2) }' | sort -u)
  [ -n "$jumps" ] || { echo "no GOTO in the batch example"; return 1; }
  for label in $jumps; do
    grep -qix ":$label" <<<"$lines" || { echo "the batch example jumps to $label, which it does not define"; return 1; }
  done
}
check "the README's batch example defines every label it jumps to" eval 'readme_batch | labels_defined'
check "the manual's batch example defines every label it jumps to" eval 'manual_batch | labels_defined'
check "the README and the manual give the same batch example" \
  eval '[ -n "$(readme_batch)" ] && [ "$(readme_batch)" = "$(manual_batch)" ]'
check "the README and the manual give the same shell example" \
  eval '[ -n "$(readme_shell)" ] && [ "$(readme_shell)" = "$(manual_shell)" ]'

# The README is the operator's guide: the developers' commands come in its
# last section, "Building from source", which points to DEVELOPING.md.
last_section() { sed -n 's/^## //p' "$source_dir/README.md" | tail -1; }
developer_lines_before_last() {
  sed -n '/^## Building from source$/q; p' "$source_dir/README.md" | grep -nE 'tools/(demo|test)\.sh|DEVELOPING\.md' || true
}
check "the README ends with \"Building from source\" (it ends with \"$(last_section)\")" \
  [ "$(last_section)" = "Building from source" ]
check "the README names the developers' commands only in its last section ($(developer_lines_before_last | tr '\n' ' '))" \
  eval '[ -z "$(developer_lines_before_last)" ]'
check "the README's last section gives both commands and points to DEVELOPING.md, which the source holds" \
  eval 'sed -n "/^## Building from source\$/,\$p" "$source_dir/README.md" | grep -q "bash tools/demo.sh" &&
    sed -n "/^## Building from source\$/,\$p" "$source_dir/README.md" | grep -q "bash tools/test.sh" &&
    sed -n "/^## Building from source\$/,\$p" "$source_dir/README.md" | grep -q "DEVELOPING\.md" &&
    [ -f "$source_dir/DEVELOPING.md" ]'

# The README and its pages link each other by relative paths, as they lie
# in the source: doc/NAME.md beside README.md. The pages are those the
# build installs (doc/reliability.md is the developers').
doc_pages="README.md $(sed -n 's/^set(VASK_DOC_PAGES \(.*\))$/\1/p' "$source_dir/CMakeLists.txt")"
relative_links() {  # markdown file: the targets of its links that are neither URLs nor anchors
  grep -o '](\([^)]*\))' "$1" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '^[a-z]\+:' | grep -v '^$' || true
}
broken_links() {  # root, suffix: the links of each page, as the page in ROOT (named with SUFFIX) holds them, that lead nowhere there
  local root=$1 suffix=$2 page target
  for page in $doc_pages; do
    for target in $(zcat -f "$root/$page$suffix" | relative_links /dev/stdin); do
      [ -e "$root/$(dirname "$page")/$target" ] || echo "$page: $target"
    done
  done
}
links_its_pages() {  # the README links every page of doc/
  local page
  for page in $doc_pages; do
    [ "$page" = README.md ] || relative_links "$source_dir/README.md" | grep -qxF "$page" ||
      { echo "  the README does not link $page"; return 1; }
  done
}
check "the README links each of its pages in doc/" links_its_pages
check "every link of the README and its pages leads to a file of the source ($(broken_links "$source_dir" "" | tr '\n' ' '))" \
  eval '[ -z "$(broken_links "$source_dir" "")" ]'

# doc/log.md shows the logrotate snippet of the examples, without its
# comments.
snippet_of_log_page() { sed -n '/^    \/.*\/VASK\.LOG {$/,/^    }$/s/^    //p' "$source_dir/doc/log.md"; }
snippet_of_example() { grep -v '^[[:space:]]*#' "$source_dir/doc/examples/vask.logrotate"; }
check "doc/log.md shows examples/vask.logrotate as it is" \
  eval '[ -n "$(snippet_of_log_page)" ] && [ "$(snippet_of_log_page)" = "$(snippet_of_example)" ]'

# The release preset: no GoogleTest, the hardening flags.
(cd "$source_dir" && cmake --preset release -B "$pkg_build" >/dev/null)
cmake --build "$pkg_build" -j "$(nproc)" >/dev/null
check "the release tree has no tests" [ ! -e "$pkg_build/tests" ]
grep -q '^VASK_TESTS:BOOL=OFF$' "$pkg_build/CMakeCache.txt" || { echo "the release preset builds the tests"; exit 1; }

# readelf's whole output is read first: grep -q would end the pipe early.
stripped() {
  local sections
  sections=$(readelf -SW "$1")
  ! grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$sections"
}
hardened() {
  local header segments dynamic symbols
  header=$(readelf -hW "$1")
  segments=$(readelf -lW "$1")
  dynamic=$(readelf -dW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  grep -q 'Type: *DYN' <<<"$header" &&           # position-independent
    grep -q GNU_RELRO <<<"$segments" &&          # relro
    grep -q BIND_NOW <<<"$dynamic" &&            # now
    grep -q __stack_chk_fail <<<"$symbols" &&    # stack protector
    grep -qE '__[a-z]+_chk' <<<"$symbols"        # fortified functions
}
# A tree with bin/, share/man/man1 and share/doc/vask below ROOT.
check_tree() {
  local root=$1 where=$2 page file
  # The developers' programs (vask-floor, vask-bench-station) are not.
  check "$where: bin holds vask and vask-station alone ($(ls "$root/bin" | tr '\n' ' '))" \
    [ "$(ls "$root/bin" | tr '\n' ' ')" = "vask vask-station " ]
  for file in bin/vask bin/vask-station; do
    check "$where: $file is installed" [ -x "$root/$file" ]
    check "$where: $file is stripped" stripped "$root/$file"
    check "$where: $file is built with the hardening flags" hardened "$root/$file"
  done
  for page in vask vask-station; do
    file=$root/share/man/man1/$page.1.gz
    check "$where: $page.1 is installed compressed" gzip -t "$file"
    # gzip -n: no name and no time in the header, so the bytes are the same
    # in every build.
    check "$where: $page.1.gz carries no time stamp" [ "$(od -An -tx1 -j4 -N4 "$file" | tr -d ' ')" = 00000000 ]
    check "$where: man reads $page.1.gz without a warning" no_warnings "$file"
  done
  for file in README.md.gz changelog.gz copyright examples/VASK.CFG examples/session-loop.sh examples/session-loop.cmd \
    examples/session-loop.service examples/dosbox.conf examples/vask.logrotate; do
    check "$where: share/doc/vask/$file is installed" [ -f "$root/share/doc/vask/$file" ]
  done
  check "$where: share/vask/vask-binkd.pl is the source's binkd hook" \
    cmp -s "$root/share/vask/vask-binkd.pl" "$source_dir/doc/examples/vask-binkd.pl"
  # The README's pages lie beside it as in the source, compressed, and their
  # links lead to the compressed pages: each is the source's page but for
  # the ".gz" of its links.
  for page in $doc_pages; do
    check "$where: share/doc/vask/$page.gz is the source's $page, its links to the compressed pages" \
      eval 'zcat "$root/share/doc/vask/$page.gz" | sed -E "s/\.md\.gz([#)])/.md\1/g" | cmp -s - "$source_dir/$page"'
  done
  check "$where: every link of the README and its pages leads to a file installed ($(broken_links "$root/share/doc/vask" .gz | tr '\n' ' '))" \
    eval '[ -z "$(broken_links "$root/share/doc/vask" .gz)" ]'
  check "$where: no uncompressed manual page" [ -z "$(find "$root/share/man" -name '*.1')" ]
  check "$where: the developer's document is not installed (the README is the operator's)" \
    [ -z "$(find "$root" -iname 'DEVELOPING*')" ]
}

cmake --install "$pkg_build" --prefix "$work/prefix" --strip >/dev/null
check_tree "$work/prefix" "cmake --install --strip"

# The package.
(cd "$work" && cpack --config "$pkg_build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack" 2>&1) ||
  { cat "$work/cpack"; exit 1; }
deb=$(ls "$work"/deb/*.deb)
# Its exit status is 0 only when it could check the package and found no
# error and no warning; what it says besides (pedantic and information
# tags) is shown.
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" | sed 's/^/  lintian: /' || true
check "lintian finds no error and no warning (exit status $lintian_status)" \
  eval '[ "$lintian_status" -eq 0 ] && ! grep -qE "^[EW]: " "$work/lintian"'

field() { dpkg-deb -f "$deb" "$1"; }
check "Depends come from the libraries the binaries use, with versions" \
  eval '[[ "$(field Depends)" == *"libc6 (>= "* && "$(field Depends)" == *"libstdc++6 (>= "* ]]'
check "Suggests attr, binkd" [ "$(field Suggests)" = "attr, binkd" ]
check "the maintainer is the project's, not localhost" \
  eval '[[ "$(field Maintainer)" == "VASK developers <"*"@"*.*">" && "$(field Maintainer)" != *localhost* ]]'
check "the description has an extended part" [ "$(field Description | wc -l)" -ge 5 ]

dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" "package"
doc=$work/root/usr/share/doc/vask
check "every file of the package belongs to root" [ -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')" ]

# The doc folder.
zcat "$doc/changelog.gz" >"$work/changelog"
check "the changelog's version is the package's" \
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ]
check "the changelog's maintainer is the package's" \
  [ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(field Maintainer)" ]
check "the changelog's first entry lists the departures from the DOS program" \
  grep -q "departs from the DOS program" <<<"$(dpkg-parsechangelog -l "$work/changelog" -S Changes)"
check "the copyright file is in Debian's machine-readable format" \
  [ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]

# examples/VASK.CFG: DOS lines, and VASK reads it as it says: 2:345/666 is a
# twit node whose files go to C:\FD\TWIT.
cfg=$doc/examples/VASK.CFG
check "examples/VASK.CFG ends every line with CR LF" \
  eval '[ -z "$(sed -n "/\r\$/!p" "$cfg")" ] && [ "$(tail -c 2 "$cfg" | od -An -tx1 | tr -d " ")" = 0d0a ]'
bin=$work/root/usr/bin
c=$work/c
mkdir -p "$c"/FD/{UNPROT,TWIT} "$c"/{NETMAIL,INBOUND}
cp "$cfg" "$c/FD/VASK.CFG"
"$bin/vask-station" setup "$c/FD/SETUP.FD" --netmail 'C:\NETMAIL\' --inbound 'C:\INBOUND\' --address 2:345/6 --sysop "Joe Sysop"
"$bin/vask-station" history "$c/FD/INBOUND.HIS" "2026-12-22 10:00:00" 2:345/666.0 5000
"$bin/vask-station" history "$c/FD/OUTBOUND.HIS" "2026-12-22 08:00:00" 2:345/1.0 1200
"$bin/vask-station" password "$c/FD/PASSWORD.FD" 2:345/1.0 SECRET 1
"$bin/vask-station" file "$c/INBOUND/TWIT.PKT"
# The run's lines are written late on 25 December 2026, so that the
# rotation below can show which day the old log is named by.
command -v faketime >/dev/null || { echo "faketime is missing (apt-get install faketime)"; exit 1; }
set +e
(cd "$work" && VASK_DRIVE_C=$c FD='C:\FD' faketime -f '@2026-12-25 23:50:00' "$bin/vask" >"$work/twit.out")
level=$?
set -e
check "examples/VASK.CFG: 2:345/666 is a twit node" eval '[ "$level" -eq 1 ] && holds "$work/twit.out" TwitNode'
check "examples/VASK.CFG: its files go to C:\\FD\\TWIT" [ -f "$c/FD/TWIT/TWIT.PKT" ]

# examples/vask.logrotate rotates by renaming, daily, into a folder outside
# the mailer directory, and names the old log by the day its lines were
# written (no line of the log carries a date); logrotate itself runs it on
# this station, and VASK starts a new log.
rotate=$doc/examples/vask.logrotate
directive() { grep -E "^[[:space:]]*$1([[:space:]]|\$)" "$rotate" | awk '{ $1 = ""; sub(/^ /, ""); print }'; }
log_path=$(sed -n 's/^\(\/.*\/VASK\.LOG\) {$/\1/p' "$rotate")
old_dir=$(directive olddir)
check "examples/vask.logrotate names VASK.LOG" [ -n "$log_path" ]
check "examples/vask.logrotate never truncates the log in place" eval '! grep -q "^[[:space:]]*copytruncate" "$rotate"'
check "examples/vask.logrotate leaves the new log to VASK" grep -q '^[[:space:]]*nocreate$' "$rotate"
check "examples/vask.logrotate rotates daily, with the day before the rotation in the old log's name" \
  eval 'grep -q "^[[:space:]]*daily$" "$rotate" && grep -q "^[[:space:]]*dateext$" "$rotate" &&
    grep -q "^[[:space:]]*dateyesterday$" "$rotate"'
check "examples/vask.logrotate keeps the old logs outside the mailer directory ($old_dir)" \
  eval '[[ "$old_dir" == /* && "$old_dir/" != "$(dirname "$log_path")/"* ]]'
command -v logrotate >/dev/null || { echo "logrotate is missing (apt-get install logrotate)"; exit 1; }
mkdir -p "$work/logrotate"
sed -e "s|^$log_path {\$|$c/FD/VASK.LOG {|" -e "s|^\([[:space:]]*olddir\) .*|\1 $work/old-logs|" \
  -e "s|^\([[:space:]]*su\) .*|\1 $(id -un) $(id -gn)|" \
  -e "s|^\([[:space:]]*createolddir [0-7]*\) .*|\1 $(id -un) $(id -gn)|" "$rotate" >"$work/logrotate/vask"
chmod 0644 "$work/logrotate/vask"
cp "$c/FD/VASK.LOG" "$work/rotated"
check "the log to rotate holds lines written at 23:50 (on 25 December)" grep -q '^- 23:50:0[0-9]  ' "$work/rotated"
# Debian's logrotate 3.21 takes the day of the rotation from the clock
# (faketime sets it: 26 December, 00:05, as the daily timer runs it), and
# whether a daily log is due from its state file, which says the log was
# last rotated a day before: so it rotates the log on its own, without
# --force, as it would on the station.
printf 'logrotate state -- version 2\n"%s" 2026-12-25-0:5:0\n' "$c/FD/VASK.LOG" >"$work/logrotate/state"
faketime -f '@2026-12-26 00:05:00' logrotate --verbose --state "$work/logrotate/state" "$work/logrotate/vask" \
  >"$work/logrotate/out" 2>&1 ||
  { sed 's/^/  logrotate: /' "$work/logrotate/out"; echo "FAILED: logrotate runs examples/vask.logrotate"; failures=$((failures + 1)); }
old_log=$work/old-logs/VASK.LOG-20261225
check "logrotate on the 26th moves the log out of the mailer directory, to VASK.LOG-20261225 in the olddir ($(ls "$work/old-logs" 2>/dev/null | tr '\n' ' '))" \
  eval '[ ! -e "$c/FD/VASK.LOG" ] && cmp -s "$old_log" "$work/rotated"'
"$bin/vask-station" history "$c/FD/INBOUND.HIS" --append "2026-12-22 11:00:00" 2:345/666.0 5000
(cd "$work" && VASK_DRIVE_C=$c FD='C:\FD' "$bin/vask" >/dev/null) || true
check "after a rotation the next inbound run starts a new VASK.LOG" \
  eval '[ "$(head -1 "$c/FD/VASK.LOG" | tr -d "\r")" = "----------  VASK " ] && [ "$(grep -c VASK "$c/FD/VASK.LOG")" -eq 1 ]'
check "and leaves the rotated log as it was" cmp -s "$old_log" "$work/rotated"

# The README's shell example, as printed, with the package's binaries, on
# stations made by vask-station: only its FD is the station's. logger and
# toss-mail are stand-ins that write down what they were asked.
shell_work=$work/shell-example
mkdir -p "$shell_work/bin"
cat >"$shell_work/bin/logger" <<'EOF_LOGGER'
#!/bin/sh
if [ $# -gt 0 ]; then printf 'logger: %s\n' "$*"; else sed 's/^/logger: /'; fi >>"$EXAMPLE_RECORD"
EOF_LOGGER
printf '#!/bin/sh\necho toss-mail >>"$EXAMPLE_RECORD"\n' >"$shell_work/bin/toss-mail"
chmod +x "$shell_work/bin/logger" "$shell_work/bin/toss-mail"
check "the README's shell example names FD=/srv/fido/fd once, for the test to replace" \
  [ "$(readme_shell | grep -c 'FD=/srv/fido/fd ')" -eq 1 ]
example_station() {  # name, outcome: a station of vask-station's, made anew
  rm -rf "${shell_work:?}/$1"
  "$bin/vask-station" station "$shell_work/$1" --outcome "$2" >/dev/null
}
run_shell_example() {  # station name, FD: what the stand-ins were asked, in $shell_work/NAME.record
  local name=$1 fd=$2
  readme_shell | sed "s|FD=/srv/fido/fd |FD=$fd |" >"$shell_work/$name.sh"
  : >"$shell_work/$name.record"
  (cd "$shell_work" && EXAMPLE_RECORD=$shell_work/$name.record PATH="$shell_work/bin:$bin:$PATH" \
    sh "$shell_work/$name.sh" >"$shell_work/$name.out" 2>"$shell_work/$name.err") || true
}
recorded() {  # station name, then an extended regular expression for each line the stand-ins wrote
  local name=$1 record=$shell_work/$1.record pattern line=0
  shift
  [ "$(wc -l <"$record")" -eq $# ] || { echo "  $name: the example did: $(cat "$record")"; return 1; }
  for pattern in "$@"; do
    line=$((line + 1))
    sed -n "${line}p" "$record" | grep -qxE -- "$pattern" || { echo "  $name: the example did: $(cat "$record")"; return 1; }
  done
}
for outcome in protected unprotected twit outbound; do example_station "$outcome" "$outcome"; done
# An unprotected session whose files are named like VASK's failure lines is
# no failure: their lines begin "Moving ".
: >"$shell_work/unprotected/inbound/Could not move.PKT"
: >"$shell_work/unprotected/inbound/Runtime error 002.PKT"
: >"$shell_work/unprotected/inbound/Can't find variable FD"
for outcome in protected unprotected twit outbound; do run_shell_example "$outcome" "$shell_work/$outcome/fd"; done
check "the shell example tosses a protected session's mail" recorded protected 'toss-mail'
check "the shell example reports an unprotected session, whose files' names hold VASK's failure texts" \
  recorded unprotected 'logger: unprotected mail, see the netmail notice'
check "and those files were moved" \
  eval '[ -f "$shell_work/unprotected/unprot/Could not move.PKT" ] && [ -f "$shell_work/unprotected/unprot/Runtime error 002.PKT" ]'
check "the shell example reports a twit session" recorded twit 'logger: twit node called'
check "the shell example does nothing after an outbound session" recorded outbound
# A runtime error after the session's address: PASSWORD.FD is missing, and
# the "Runtime error" line continues the address line with level 2.
example_station no-passwords protected
rm "$shell_work/no-passwords/fd/PASSWORD.FD"
run_shell_example no-passwords "$shell_work/no-passwords/fd"
check "a runtime error after the address continues its line" \
  grep -qx '2:345/67\.0 Runtime error 002 at 0006:0001\.' "$shell_work/no-passwords.out"
check "the shell example takes it for a failure, and tosses nothing" \
  recorded no-passwords 'logger: VASK failed: 2:345/67\.0 Runtime error 002 at 0006:0001\.'
run_shell_example mistyped "$shell_work/protected/fdx"
check "the shell example takes a mistyped FD (runtime error 003) for a failure" \
  recorded mistyped 'logger: VASK failed: Runtime error 003 at [0-9A-F]{4}:[0-9A-F]{4}\.'
run_shell_example no-fd ""
check "the shell example takes an empty FD for a failure" recorded no-fd "logger: VASK failed: Can't find variable FD"
example_station no-target unprotected
rmdir "$shell_work/no-target/unprot"
run_shell_example no-target "$shell_work/no-target/fd"
check "the shell example takes \"Could not move\" for a failure, with every file it names" \
  recorded no-target 'logger: VASK failed: Could not move NEW0000[0-2]\.ZIP' 'logger: Could not move NEW0000[0-2]\.ZIP' \
  'logger: Could not move NEW0000[0-2]\.ZIP'
example_station no-config protected
rm "$shell_work/no-config/fd/VASK.CFG"
run_shell_example no-config "$shell_work/no-config/fd"
check "the shell example reports a missing VASK.CFG (98), and tosses nothing" \
  recorded no-config 'logger: VASK failed: VASK.CFG cannot be opened'

# examples/session-loop.sh, as installed, with the package's binaries.
if bash "$source_dir/tests/session_loop_test.sh" "$doc/examples/session-loop.sh" "$bin" >"$work/loop" 2>&1; then
  passes=$((passes + 1))
else
  sed 's/^/  /' "$work/loop"
  echo "FAILED: the installed session loop"
  failures=$((failures + 1))
fi

finish "manual pages, install and package"
