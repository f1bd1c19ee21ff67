#!/usr/bin/env bash
# The binkd hook (doc/examples/vask-binkd.pl) and VASK's binkd mode in real
# binkd sessions on loopback: a station under test, binkd with the hook,
# and a remote binkd for each session (tests/binkd/harness.sh). The hook
# runs tests/binkd/vask_stand_in.sh, which notes the exact bytes the hook
# gave it and then runs the real VASK on them; where a row tests how the
# hook takes a failure of VASK (a runtime error, VASK killed, a flood of
# lines before VASK reads its input), the stand-in answers itself.
#
# Each row of the table of sessions below is one session. For each, the
# test checks what the hook passed (every record of the facts in its
# order), where each received file ends (moved by VASK or where binkd put
# it) with the content the remote sent, the lines the session adds to
# VASK.LOG, the notice (whether one is written, the remote it names, its
# folder line, every byte), and what reached binkd's log (VASK's console
# lines and warnings and the hook's line of its level, at the levels
# binkd's operator sees them). The table of stations gives each station's
# set-up and the lines the hook writes at binkd's start.
#
# VASK is the test build's vask-test: the shipped program's code on a
# fixed clock (VASK_TEST_CLOCK below), so that VASK.LOG's stamps and the
# notice's date compare byte for byte.
#
#   bash tests/binkd_test.sh SOURCE_DIR VASK_TEST
# Exits with 77 where binkd or perl is missing, or binkd was built without
# perl.
set -euo pipefail
# Names and log lines are bytes: grep, sed and sort take them so.
export LC_ALL=C
[ $# -eq 2 ] || { echo "usage: bash tests/binkd_test.sh SOURCE_DIR VASK_TEST" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
vask_real=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
[ -x "$vask_real" ] || { echo "$2 is not a program: build the tests first (cmake --build --preset default)" >&2; exit 2; }
skip() { echo "SKIPPED: $*"; exit 77; }
# binkd is in /usr/sbin, which a user's PATH may lack.
command -v binkd >/dev/null || PATH=$PATH:/usr/sbin
command -v binkd >/dev/null || skip "binkd is not installed (the Debian package binkd)"
command -v perl >/dev/null || skip "perl is not installed"
binkd -vv 2>&1 | grep 'Compilation flags:.*\bperl\b' >/dev/null || skip "this binkd is built without perl hooks ($(binkd -vv 2>&1 | tr '\n' ' '))"

# The test clock of every VASK run: each VASK.LOG line is stamped
# " 1:10:03", each notice dated "04 Jan 27  01:10:03".
export VASK_TEST_CLOCK='2027-01-04 01:10:03'
log_stamp=' 1:10:03'
notice_date='04 Jan 27  01:10:03'
hook=$source_dir/doc/examples/vask-binkd.pl
stand_in=$source_dir/tests/binkd/vask_stand_in.sh
work=$(mktemp -d /tmp/vt-binkd-XXXXXX)
. "$source_dir/tests/support/checks.sh"
. "$source_dir/tests/binkd/harness.sh"
# BINKD_TEST_KEEP=1 keeps the stations, the remotes and their logs.
trap 'stop_all; [ -n "${BINKD_TEST_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

# The stations: NAME | the words of make_station (harness.sh) | the lines
# the hook writes at binkd's start, "MARK TEXT" ("+" binkd's level 2, "?"
# its error level), separated by " ; ". @ST@ is the station's folder,
# @VASK@ the program it runs.
stations=$(cat <<'EOF'
plain           | -                | + vask-binkd: set up: @VASK@ after every session, VASK.CFG in @ST@/vask, notices to @ST@/netmail
quiet           | quiet crlf       | + vask-binkd: set up: @VASK@ after every session, VASK.CFG in @ST@/vask, no notice
cfg-missing     | cfg-missing      | ? vask-binkd: VASK.CFG cannot be read in @ST@/vask (perl-var vask_dir): No such file or directory
netmail-missing | netmail-missing  | ? vask-binkd: the netmail folder @ST@/netmail (perl-var vask_netmail) does not exist
vask-missing    | vask-missing     | ? vask-binkd: perl-var vask names @ST@/no-such-vask, which does not exist
bad-targets     | bad-targets crlf | ? vask-binkd: VASK.CFG's line 1 names the unprotected folder @ST@/inbound-ns, which is binkd's inbound-nonsecure folder: its files would stay there ; ? vask-binkd: VASK.CFG's line 2 names the twit folder @ST@/nowhere, which does not exist
joined          | joined           | + vask-binkd: set up: @VASK@ after every session, VASK.CFG in @ST@/vask, notices to @ST@/netmail
vask-broken     | vask-broken      | + vask-binkd: set up: @VASK@ after every session, VASK.CFG in @ST@/vask, notices to @ST@/netmail
unset           | unset            | ? vask-binkd: perl-var vask_netmail is not set: VASK has no netmail folder for the notice ; ? vask-binkd: perl-var vask_dir is not set: VASK has no VASK.CFG to read
on-path         | vask-on-path     | + vask-binkd: set up: @VASK@ after every session, VASK.CFG in @ST@/vask, notices to @ST@/netmail
EOF
)

# The sessions, in the order they run, on the station named (a new
# station starts where the name changes):
#   how       call: the remote calls the station; call-on: as call, and
#             the next row's session starts as soon as the remote has done,
#             while this one's VASK may still run; poll: the station calls
#             the remote; slow: the remote calls at a limited rate, and the
#             next row's session runs while this one still receives; cut:
#             the remote is killed while it sends its last file; resume:
#             as call, and binkd takes up a file where a cut left it;
#             reload: as call, after binkd has read its configuration anew
#             (SIGHUP), which loads the hook anew; silent: a connection
#             that gives no address
#   remote    the remote's AKAs, in the order it gives them
#   password  what the remote gives the station (- none)
#   sent      what it sends: "SIZE NAME" (\xHH, \t for other bytes) or
#             "COUNTxSIZE PATTERN" (printf's), separated by ", "
#   answer    0-4, 98, 99: the real VASK judges the session and ends with
#             this level; chatty-N: as N, after the stand-in's flood of
#             lines; runtime, killed: the stand-in's failure (see
#             vask_stand_in.sh); none: VASK is not run
#   secure .. bytes: the facts binkd gives ($secure, $call, $rc,
#             $bytes_rcvd)
#   received  the files binkd wrote, relative to the station, in the order
#             received ("COUNTx PATTERN" as in sent)
#   ends      where each received file ends: stay (where binkd put it),
#             unprot or twit (moved to that folder of VASK.CFG's, under
#             the name binkd gave it), or each file's path as in received
#   console   VASK's console lines between its banner and its closing lines
#             (for levels 0-4: "", "done in N.NN seconds", "", "Exit with
#             Errorlevel N"), separated by " ; "; "? TEXT" a line on its
#             standard error; moves: "Moving NAME" for each received file;
#             \xHH for a byte (\x20: a line ends in a blank); @ST@ the
#             station's folder; - the stand-in's lines or none
#   logged    the lines the session adds to VASK.LOG after its line
#             "----------  VASK ", as "MARK TEXT" (the test puts in the
#             stamp), separated by " ; "; moves: "! Moving NAME" for each
#             received file; - VASK.LOG is not touched
#   notice    the notice VASK writes to the netmail folder: the remote it
#             names and the folder it says to check (VASK.CFG's line 1);
#             - none
sessions=$(cat <<'EOF'
# name                | station         | how     | remote                             | password | sent                                   | answer   | secure | call | rc | bytes   | received                                     | ends                                 | console                                        | logged                                             | notice
protected             | plain           | call    | 2:345/67@fidonet                   | SECRET   | 3000 3A6F1C20.PKT, 20000 0159FFF0.SU0  | 4        | 2      | 0    | 1  | 23000   | inbound/3A6F1C20.PKT, inbound/0159FFF0.SU0   | stay                                 | 2:345/67.0  password protected session\x20     | - 2:345/67.0  password protected session\x20       | -
unprotected           | plain           | call    | 2:345/68@fidonet                   | -        | 1800 4B7F2D31.PKT, 5000 nodediff.a26, 2000 my file.txt | 3        | 1      | 0    | 1  | 8800    | inbound-ns/4B7F2D31.PKT, inbound-ns/nodediff.a26, inbound-ns/my file.txt | unprot                               | 2:345/68.0  unprotected session\x20 ; moves    | - 2:345/68.0  unprotected session\x20 ; moves      | 2:345/68.0 @ST@/unprot
listed-no-password    | plain           | call    | 2:345/69@fidonet                   | -        | 900 5C8A3E42.PKT                       | 3        | 1      | 0    | 1  | 900     | inbound-ns/5C8A3E42.PKT                      | unprot                               | 2:345/69.0  unprotected session\x20 ; moves    | - 2:345/69.0  unprotected session\x20 ; moves      | 2:345/69.0 @ST@/unprot
twit-with-password    | plain           | call    | 2:345/666@fidonet                  | TWITPW   | 1600 9B8C7D6E.PKT                      | 1        | 2      | 0    | 1  | 1600    | inbound/9B8C7D6E.PKT                         | twit                                 | 2:345/666.0 TwitNode ; moves                   | - 2:345/666.0 TwitNode ; moves                     | -
twit-second-aka       | plain           | call    | 2:345/72@fidonet 2:345/668@fidonet | -        | 650 4D5E6F70.PKT, 330 README.TXT.1     | 1        | 1      | 0    | 1  | 980     | inbound-ns/4D5E6F70.PKT, inbound-ns/README.TXT.1 | twit                                 | 2:345/668.0 TwitNode ; moves                   | - 2:345/668.0 TwitNode ; moves                     | -
akas-one-protected    | plain           | call    | 2:345/70@fidonet 2:345/71@fidonet 21:1/100@othernet | PW71     | 1000 1A2B3C4D.PKT                      | 4        | 2      | 0    | 1  | 1000    | inbound/1A2B3C4D.PKT                         | stay                                 | 2:345/70.0  password protected session\x20     | - 2:345/70.0  password protected session\x20       | -
poll-with-nothing     | plain           | call    | 2:345/67@fidonet                   | SECRET   | -                                      | 2        | 2      | 0    | 1  | 0       | -                                            | -                                    | 2:345/67.0 only 0 bytes received, could not be mail | - 2:345/67.0\x20 ; - only 0 bytes received         | -
refused-password      | plain           | call    | 2:345/73@fidonet                   | WRONG    | 700 7A7B7C7D.PKT                       | 2        | 0      | 0    | 0  | 0       | -                                            | -                                    | 2:345/73.0 only 0 bytes received, could not be mail | - 2:345/73.0\x20 ; - only 0 bytes received         | -
unprotected-57-bytes  | plain           | call    | 2:345/68@fidonet                   | -        | 57 SMALL.TXT                           | 2        | 1      | 0    | 1  | 57      | inbound-ns/SMALL.TXT                         | stay                                 | 2:345/68.0 only 57 bytes received, could not be mail | - 2:345/68.0\x20 ; - only 57 bytes received        | -
outbound-protected    | plain           | poll    | 2:345/67@fidonet                   | SECRET   | 2500 6D9B4F53.PKT                      | 0        | 2      | 1    | 1  | 2500    | inbound/6D9B4F53.PKT                         | stay                                 | Last session was a outbound session            | -                                                  | -
outbound-unprotected  | plain           | poll    | 2:345/69@fidonet                   | -        | 1200 7EAC5064.PKT                      | 0        | 1      | 1    | 1  | 1200    | inbound-ns/7EAC5064.PKT                      | stay                                 | Last session was a outbound session            | -                                                  | -
outbound-unsecure     | plain           | poll    | 2:345/67@fidonet                   | -        | 1250 708192A4.PKT                      | 0        | 258    | 1    | 1  | 1250    | inbound/708192A4.PKT                         | stay                                 | Last session was a outbound session            | -                                                  | -
point                 | plain           | call    | 2:345/67.8@fidonet                 | -        | 700 2B3C4D5E.PKT                       | 3        | 1      | 0    | 1  | 700     | inbound-ns/2B3C4D5E.PKT                      | unprot                               | 2:345/67.8  unprotected session\x20 ; moves    | - 2:345/67.8  unprotected session\x20 ; moves      | 2:345/67.8 @ST@/unprot
other-zone            | plain           | call    | 21:1/100@othernet                  | -        | 600 3C4D5E6F.PKT                       | 3        | 1      | 0    | 1  | 600     | inbound-ns/3C4D5E6F.PKT                      | unprot                               | 21:1/100.0  unprotected session\x20 ; moves    | - 21:1/100.0  unprotected session\x20 ; moves      | 21:1/100.0 @ST@/unprot
back-to-back-first    | plain           | call-on | 2:345/75@fidonet                   | PW75     | 1300 708192A3.PKT                      | 4        | 2      | 0    | 1  | 1300    | inbound/708192A3.PKT                         | stay                                 | 2:345/75.0  password protected session\x20     | - 2:345/75.0  password protected session\x20       | -
back-to-back-second   | plain           | call    | 2:345/74@fidonet                   | -        | 1400 8192A3B4.PKT                      | 3        | 1      | 0    | 1  | 1400    | inbound-ns/8192A3B4.PKT                      | unprot                               | 2:345/74.0  unprotected session\x20 ; moves    | - 2:345/74.0  unprotected session\x20 ; moves      | 2:345/74.0 @ST@/unprot
overlap-slow          | plain           | slow    | 2:345/76@fidonet                   | -        | 1000 A1000001.PKT, 1000000 LARGE.ZIP   | 3        | 1      | 0    | 1  | 1001000 | inbound-ns/A1000001.PKT, inbound-ns/LARGE.ZIP | unprot                               | 2:345/76.0  unprotected session\x20 ; moves    | - 2:345/76.0  unprotected session\x20 ; moves      | 2:345/76.0 @ST@/unprot
overlap-short         | plain           | call    | 2:345/77@fidonet                   | -        | 1800 B2000002.PKT                      | 3        | 1      | 0    | 1  | 1800    | inbound-ns/B2000002.PKT                      | unprot                               | 2:345/77.0  unprotected session\x20 ; moves    | - 2:345/77.0  unprotected session\x20 ; moves      | 2:345/77.0 @ST@/unprot
cut-mid-file          | plain           | cut     | 2:345/78@fidonet                   | -        | 1100 6F708192.PKT, 4000000 BIG.ZIP     | 3        | 1      | 0    | 0  | 1100    | inbound-ns/6F708192.PKT                      | unprot                               | 2:345/78.0  unprotected session\x20 ; moves    | - 2:345/78.0  unprotected session\x20 ; moves      | 2:345/78.0 @ST@/unprot
resumed               | plain           | resume  | 2:345/78@fidonet                   | -        | 4000000 BIG.ZIP                        | 3        | 1      | 0    | 1  | 4000000 | inbound-ns/BIG.ZIP                           | unprot                               | 2:345/78.0  unprotected session\x20 ; moves    | - 2:345/78.0  unprotected session\x20 ; moves      | 2:345/78.0 @ST@/unprot
collision-first       | plain           | call    | 2:345/67@fidonet                   | SECRET   | 500 C3000003.PKT, 420 README.TXT       | 4        | 2      | 0    | 1  | 920     | inbound/C3000003.PKT, inbound/README.TXT     | stay                                 | 2:345/67.0  password protected session\x20     | - 2:345/67.0  password protected session\x20       | -
collision             | plain           | call    | 2:345/666@fidonet                  | TWITPW   | 600 C3000003.PKT, 320 README.TXT       | 1        | 2      | 0    | 1  | 920     | inbound/C3000000.PKT, inbound/README.TXT.1   | twit/C3000000.PKT, twit/README.TXT.2 | 2:345/666.0 TwitNode ; moves                   | - 2:345/666.0 TwitNode ; ! Moving C3000000.PKT ; ! Moving README.TXT.1 ; ! Name problem: README.TXT.1 changed to README.TXT.2 | -
odd-names             | plain           | call    | 2:345/68@fidonet                   | -        | 300 it's $HOME.txt, 200 caf\xe9 \xfc\xe4.TXT, 100 a -> b;c&d.txt, 90 \xc3\xa9t\xc3\xa9 2027.pdf, 50 tab\tname.txt | 3        | 1      | 0    | 1  | 740     | inbound-ns/it's $HOME.txt, inbound-ns/caf\xe9 \xfc\xe4.TXT, inbound-ns/a -> b;c&d.txt, inbound-ns/\xc3\xa9t\xc3\xa9 2027.pdf, inbound-ns/tab_name.txt | unprot                               | 2:345/68.0  unprotected session\x20 ; moves    | - 2:345/68.0  unprotected session\x20 ; moves      | 2:345/68.0 @ST@/unprot
no-address            | plain           | silent  | -                                  | -        | -                                      | none     | -      | -    | -  | -       | -                                            | -                                    | -                                              | -                                                  | -
runtime-error         | plain           | call    | 2:345/79@fidonet                   | -        | 400 9A9B9C9D.PKT                       | runtime  | 1      | 0    | 1  | 400     | inbound-ns/9A9B9C9D.PKT                      | stay                                 | -                                              | -                                                  | -
vask-killed           | plain           | call    | 2:345/80@fidonet                   | -        | 410 8A8B8C8D.PKT                       | killed   | 1      | 0    | 1  | 410     | inbound-ns/8A8B8C8D.PKT                      | stay                                 | -                                              | -                                                  | -
after-reload          | plain           | reload  | 2:345/69@fidonet                   | -        | 880 DEDFE0E1.PKT                       | 3        | 1      | 0    | 1  | 880     | inbound-ns/DEDFE0E1.PKT                      | unprot                               | 2:345/69.0  unprotected session\x20 ; moves    | - 2:345/69.0  unprotected session\x20 ; moves      | 2:345/69.0 @ST@/unprot
thousands-of-files    | plain           | call    | 2:345/81@fidonet                   | -        | 2000x120 F%04d.PKT                     | chatty-3 | 1      | 0    | 1  | 240000  | 2000x inbound-ns/F%04d.PKT                   | unprot                               | 2:345/81.0  unprotected session\x20 ; moves    | - 2:345/81.0  unprotected session\x20 ; moves      | 2:345/81.0 @ST@/unprot
quiet                 | quiet           | call    | 2:345/68@fidonet                   | -        | 800 5E5F6061.PKT                       | 3        | 1      | 0    | 1  | 800     | inbound-ns/5E5F6061.PKT                      | unprot                               | 2:345/68.0  unprotected session\x20 ; moves    | - 2:345/68.0  unprotected session\x20 ; moves      | -
vask-cfg-missing      | cfg-missing     | call    | 2:345/68@fidonet                   | -        | 810 6E6F7071.PKT                       | 98       | 1      | 0    | 1  | 810     | inbound-ns/6E6F7071.PKT                      | stay                                 | Can't find VASK.CFG, read the fucking manual ;-) ; ? VASK: cannot open VASK.CFG (@ST@/vask/VASK.CFG): No such file or directory (doc/binkd.md tells more) | -                                                  | -
netmail-missing       | netmail-missing | call    | 2:345/67@fidonet                   | SECRET   | 820 7E7F8081.PKT                       | 99       | 2      | 0    | 1  | 820     | inbound/7E7F8081.PKT                         | stay                                 | Can't change to @ST@/netmail check name ! ; ? VASK: cannot enter the netmail directory @ST@/netmail: there is no folder netmail in @ST@ (doc/binkd.md tells more) | -                                                  | -
vask-missing          | vask-missing    | call    | 2:345/68@fidonet                   | -        | 830 8E8F9091.PKT                       | none     | 1      | 0    | 1  | 830     | inbound-ns/8E8F9091.PKT                      | stay                                 | -                                              | -                                                  | -
bad-targets           | bad-targets     | call    | 2:345/68@fidonet                   | -        | 840 9E9FA0A1.PKT                       | 3        | 1      | 0    | 1  | 840     | inbound-ns/9E9FA0A1.PKT                      | stay                                 | 2:345/68.0  unprotected session\x20 ; moves ; Could not move 9E9FA0A1.PKT ; ? VASK: could not move 9E9FA0A1.PKT: no place to move to: this is the inbound directory | - 2:345/68.0  unprotected session\x20 ; moves ; ! Could not move 9E9FA0A1.PKT | 2:345/68.0 @ST@/inbound-ns
joined-with-own-hooks | joined          | call    | 2:345/68@fidonet                   | -        | 850 AEAFB0B1.PKT                       | 3        | 1      | 0    | 1  | 850     | inbound-ns/AEAFB0B1.PKT                      | unprot                               | 2:345/68.0  unprotected session\x20 ; moves    | - 2:345/68.0  unprotected session\x20 ; moves      | 2:345/68.0 @ST@/unprot
vask-cannot-start     | vask-broken     | call    | 2:345/68@fidonet                   | -        | 870 CECFD0D1.PKT                       | none     | 1      | 0    | 1  | 870     | inbound-ns/CECFD0D1.PKT                      | stay                                 | -                                              | -                                                  | -
settings-unset        | unset           | call    | 2:345/68@fidonet                   | -        | 890 EEEFF0F1.PKT                       | none     | 1      | 0    | 1  | 890     | inbound-ns/EEEFF0F1.PKT                      | stay                                 | -                                              | -                                                  | -
vask-on-path          | on-path         | call    | 2:345/67@fidonet                   | SECRET   | 860 BEBFC0C1.PKT                       | 4        | 2      | 0    | 1  | 860     | inbound/BEBFC0C1.PKT                         | stay                                 | 2:345/67.0  password protected session\x20     | - 2:345/67.0  password protected session\x20       | -
EOF
)

# What the hook writes to binkd's log after VASK ends: "MARK TEXT" for
# each answer, and for "none" on each station where it is given; @HE@ is
# the remote's first AKA.
level_lines=$(cat <<'EOF'
0        | + vask-binkd: exit level 0 (outbound session, nothing to judge)
1        | + vask-binkd: exit level 1 (twit session, files moved to the twit folder)
2        | + vask-binkd: exit level 2 (100 bytes or fewer received, could not be mail)
3        | + vask-binkd: exit level 3 (unprotected session, files moved to the unprotected folder, notice written)
3-quiet  | + vask-binkd: exit level 3 (unprotected session, files moved to the unprotected folder)
4        | + vask-binkd: exit level 4 (protected session, files left where binkd put them)
98       | ? vask-binkd: VASK failed after the session with @HE@: exit level 98 (VASK.CFG cannot be opened)
99       | ? vask-binkd: VASK failed after the session with @HE@: exit level 99 (the netmail folder cannot be entered)
runtime  | ? vask-binkd: VASK failed after the session with @HE@: exit level 2, a runtime error
killed   | ? vask-binkd: VASK failed after the session with @HE@: killed by signal 9
none-vask-missing | ? vask-binkd: VASK not run after the session with @HE@: perl-var vask names @ST@/no-such-vask, which does not exist; its files stay where binkd put them
none-vask-broken  | ? vask-binkd: VASK failed after the session with @HE@: cannot start @VASK@: No such file or directory
none-unset        | ? vask-binkd: VASK not run after the session with @HE@: perl-var vask_dir and vask_netmail not set; its files stay where binkd put them
EOF
)

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }
cell() {  # table text, row key, column number: the trimmed cell
  awk -F'|' -v key="$2" -v column="$3" '
    { gsub(/^[ \t]+|[ \t]+$/, "", $1) }
    $1 == key { value = $column; gsub(/^[ \t]+|[ \t]+$/, "", value); print value; exit }' <<<"$1"
}
rows() { grep -v '^[[:space:]]*\(#.*\)\?$' <<<"$1"; }

# The lines of the log from byte OFFSET on, of the process PID, as "MARK
# TEXT".
log_lines_of() {  # log, offset, pid
  tail -c +"$(($2 + 1))" "$1" | sed -nE "s/^(.) [0-9]{2} [A-Za-z]{3} [0-9:]{8} \[$3\] /\1 /p"
}
# The pid of the session in which binkd logged "addr: ADDRESS" first after
# byte OFFSET.
session_pid() {  # log, offset, address
  tail -c +"$(($2 + 1))" "$1" | grep -aF "] addr: $3" | head -1 | sed -nE 's/^.* \[([0-9]+)\] addr: .*$/\1/p'
}

# A received cell's paths, one a line, relative to the station.
received_paths() {  # cell
  local entry count pattern i
  [ "$1" = - ] && return 0
  while IFS= read -r entry; do
    entry=$(sed 's/^ *//; s/ *$//' <<<"$entry")
    if [[ $entry =~ ^([0-9]+)x\ (.*)$ ]]; then
      count=${BASH_REMATCH[1]}
      pattern=$(printf '%b' "${BASH_REMATCH[2]}")
      for ((i = 1; i <= count; i++)); do printf "$pattern\n" "$i"; done
    else
      printf '%b\n' "$entry"
    fi
  done < <(sed 's/, /\n/g' <<<"$1")
}

# The facts as the hook must give them, NUL-ended records, with the start
# time the run was given (checked apart).
expected_facts() {  # station folder, quiet, remote, call, secure, rc, bytes, received cell, start
  local folder=$1 he path count
  count=$(received_paths "$8" | grep -c . || true)
  printf '%s\0' "vask-binkd=1" "dir=$folder/vask" "netmail=$folder/netmail" "quiet=$2" "call=$4" "secure=$5" \
    "rc=$6" "bytes=$7" "files=$count" "start=$9" "sysop=Joe Sysop" "addr=2:345/6@fidonet" "addr=21:1/6@othernet"
  for he in $3; do printf 'he=%s\0' "$he"; done
  printf '%s\0' "inbound=$folder/inbound" "inbound-nonsecure=$folder/inbound-ns"
  while IFS= read -r path; do printf 'file=%s\0' "$folder/$path"; done < <(received_paths "$8")
}

# A console or logged cell's entries, one a line: \xHH made bytes, @ST@
# the station's folder, "moves" one line PREFIX NAME for each received
# file.
cell_entries() {  # cell, received cell, prefix of moves
  local entry path
  [ "$1" = - ] && return 0
  while IFS= read -r entry; do
    if [ "$entry" = moves ]; then
      while IFS= read -r path; do printf '%s%s\n' "$3" "${path##*/}"; done < <(received_paths "$2")
      continue
    fi
    entry=$(printf '%b' "$entry")
    printf '%s\n' "${entry//@ST@/$station}"
  done < <(sed 's/ ; /\n/g' <<<"$1")
}

# The lines VASK writes for an answer as they reach binkd's log, "MARK
# vask: TEXT": the stand-in's, or the real VASK's console (its banner,
# the console cell, its closing lines) and warnings. The hook leaves out
# empty lines.
vask_lines() {  # answer, remote's first AKA, received cell, console cell
  local he=$2 level=${1#chatty-} i entry
  case $1 in
    runtime) echo "+ vask: VASK 2.01"; echo "+ vask: ${he%@*}.0 Runtime error 002 at 0006:0001." ;;
    killed) echo "+ vask: VASK 2.01"; echo "+ vask: stand-in for $he: about to be killed" ;;
    [0-9]* | chatty-*)
      if [[ $1 == chatty-* ]]; then
        for ((i = 1; i <= 3000; i++)); do echo "+ vask: chatty console line $i"; echo "? vask: chatty warning $i"; done
      fi
      echo "+ vask: VASK 2.01"
      while IFS= read -r entry; do
        case $entry in
          '? '*) printf '? vask: %s\n' "${entry#? }" ;;
          ?*) printf '+ vask: %s\n' "$entry" ;;
        esac
      done < <(cell_entries "$4" "$3" "Moving ")
      if [ "$level" -le 4 ]; then
        echo "+ vask: done in N.NN seconds"
        echo "+ vask: Exit with Errorlevel $level"
      fi
      ;;
  esac
}

# The bytes a session adds to VASK.LOG, from a logged cell.
expected_log_block() {  # logged cell, received cell
  local entry
  printf -- '----------  VASK \r\n'
  while IFS= read -r entry; do
    printf '%s %s  %s\r\n' "${entry%% *}" "$log_stamp" "${entry#* }"
  done < <(cell_entries "$1" "$2" "! Moving ")
}

# The notice of an unprotected session, every byte: the message header
# (from VASK to the station's operator, private, from and to the
# station's own address 2:345/6, the test clock's date) and its text.
expected_notice() {  # remote named, folder to check
  local field width
  for field in 'VASK 2.01:36' 'Joe Sysop:36' 'Unprotected Mail:72' "$notice_date:20"; do
    width=${field##*:}
    field=${field%:*}
    printf '%s' "$field"
    head -c "$((width - ${#field}))" /dev/zero
  done
  # Times read 0; destination and origin node 6; cost 0; origin and
  # destination net 345 (0x159); the two dates and the reply 0; the
  # attribute private; the next reply 0.
  printf '\0\0\6\0\6\0\0\0\131\1\131\1'
  head -c 10 /dev/zero
  printf '\1\0\0\0'
  printf '\1PID VASK 2.01\r\n\r\nnew unprotected mail from %s \r\n\r\ncheck %s\r\n\0\r\n' "$1" "$2"
}

# The paths where a row's received files end, one a line, relative to the
# station, in the order received.
end_paths() {  # ends cell, received cell
  local path
  case $1 in
    stay | -) received_paths "$2" ;;
    unprot | twit) while IFS= read -r path; do printf '%s/%s\n' "$1" "${path##*/}"; done < <(received_paths "$2") ;;
    *) received_paths "$1" ;;
  esac
}

# What a group of rows added to VASK.LOG, one file a block (a run's
# header and its lines), and the notices it added to the netmail folder,
# into FOLDER/log and FOLDER/notices; each row takes its own from there
# (take_match), and none may be left.
collect_group_output() {  # folder
  local file
  rm -rf "$1"
  mkdir -p "$1/log" "$1/notices"
  if [ -f "$station/vask/VASK.LOG" ]; then
    tail -c +"$((group_log_offset + 1))" "$station/vask/VASK.LOG" |
      awk -v dir="$1/log" '/^----------  VASK \r$/ { n++ } { print > (dir "/" n) }'
  fi
  for file in "$station/netmail"/*; do
    [ -f "$file" ] || continue
    grep -qxF -- "${file##*/}" "$work/netmail-before" || cp -- "$file" "$1/notices/"
  done
}
# Takes away the first file of FOLDER with EXPECTED's bytes; fails, and
# shows what there is, when none has them.
take_match() {  # expected file, folder
  local candidate at
  for candidate in "$2"/*; do
    [ -f "$candidate" ] || continue
    if cmp -s "$1" "$candidate"; then
      rm -- "$candidate"
      return 0
    fi
  done
  echo "  expected: $(shown_bytes "$1" 1)"
  for candidate in "$2"/*; do
    [ -f "$candidate" ] || continue
    # From a little before the first byte that differs.
    at=$(cmp -- "$1" "$candidate" 2>&1 | sed -nE 's/^.* differ: (byte|char) ([0-9]+),.*$/\2/p')
    at=$(( ${at:-1} > 60 ? ${at:-1} - 60 : 1 ))
    echo "  there is: $(shown_bytes "$candidate" 1)"
    if [ "$at" -gt 1 ]; then
      echo "  from byte $at, expected: $(shown_bytes "$1" "$at")"
      echo "  from byte $at, there is: $(shown_bytes "$candidate" "$at")"
    fi
  done
  return 1
}
# A file's bytes from byte FROM on, escaped as sed's l does, on one line.
shown_bytes() {  # file, from
  dd if="$1" bs=1 skip="$(($2 - 1))" count=400 2>/dev/null | sed -n l | tr '\n' ' '
}
left_over() {  # folder: nothing is left in it
  [ -z "$(ls -A "$1")" ] && return 0
  for candidate in "$1"/*; do echo "  left: $(shown_bytes "$candidate" 1)"; done
  return 1
}

same_bytes() {  # expected file, actual file
  cmp -s "$1" "$2" && return 0
  echo "  expected: $(tr '\0' '\n' <"$1" | sed -n l | tr '\n' ' ' | cut -c1-2000)"
  echo "  given:    $(tr '\0' '\n' <"$2" | sed -n l | tr '\n' ' ' | cut -c1-2000)"
  return 1
}
same_lines() {  # expected text, actual text
  [ "$1" = "$2" ] && return 0
  diff <(echo "$1") <(echo "$2") | head -20 | sed 's/^/  /'
  return 1
}

station_name=
station=
port=
poll_port=
begin_station() {  # name
  local words expected
  [ "$1" = "$station_name" ] && return 0
  [ -z "$station_name" ] || stop_binkd "$station_pid"
  station_name=$1
  station="$work/station $1"
  port=$(free_port)
  poll_port=$(free_port)
  words=$(cell "$stations" "$1" 2)
  [ "$words" = - ] && words=
  # shellcheck disable=SC2086
  make_station "$station" "$port" "$poll_port" $words
  start_station "$station"
  expected=$(cell "$stations" "$1" 3 | sed 's/ ; /\n/g' | sed -e "s|@VASK@|$station_vask|g" -e "s|@ST@|$station|g")
  check "station $1: the hook's lines at binkd's start" \
    same_lines "$expected" "$(log_lines_of "$station/binkd.log" 0 "$station_pid" | grep -E '^. vask-binkd: ' || true)"
}

# One row's session is run; its checks come after the group it belongs
# to (a slow or call-on row and the next) has ended.
declare -A row_offset row_runs row_start row_end
run_session() {  # row name, how, remote, password, sent
  local name=$1 how=$2 remote=$3 password=$4 sent=$5 rate=- folder="$work/remote $1" pid first
  row_offset[$name]=$(stat -c %s "$station/binkd.log")
  row_runs[$name]=$(ls "$station/stand-in/runs" 2>/dev/null | wc -l)
  row_start[$name]=$(date +%s)
  case $how in slow | cut) rate=400k ;; esac
  case $how in
    silent) silent_connection "$port" ;;
    poll)
      make_remote "$folder" "$remote" "$password" "$rate" "$sent" "$port" "$poll_port"
      station_calls "$station" "$folder" "${remote%% *}"
      ;;
    reload)
      kill -HUP "$station_pid"
      wait_for_line "$station/binkd.log" 'previous config is no longer in use' 20 || true
      make_remote "$folder" "$remote" "$password" "$rate" "$sent" "$port" -
      remote_calls "$folder"
      ;;
    call | call-on | resume)
      make_remote "$folder" "$remote" "$password" "$rate" "$sent" "$port" -
      remote_calls "$folder"
      ;;
    slow | cut)
      make_remote "$folder" "$remote" "$password" "$rate" "$sent" "$port" -
      start_binkd "$folder" -q -p -P 2:345/6@fidonet binkd.cfg
      pid=$started
      if [ "$how" = slow ]; then
        # Its first file is in when the next session starts.
        first=${sent#* }
        wait_for_line "$station/binkd.log" "\] ${first%%, *} -> " 30 || true
        slow_pid=$pid
      else
        wait_for_line "$station/binkd.log" "\] receiving BIG\.ZIP " 30 || true
        wait_for_partial "$station/temp" 300000 30
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
      fi
      ;;
  esac
}
wait_for_partial() {  # folder, bytes, seconds
  local tries=$(($3 * 10)) size
  while ((tries-- > 0)); do
    size=$(find "$1" -name '*.dt' -printf '%s\n' 2>/dev/null | sort -n | tail -1)
    [ "${size:-0}" -ge "$2" ] && return 0
    sleep 0.05
  done
  echo "  no partial file of $2 bytes in $1 after $3 s"
}

check_session() {  # row name
  local name=$1 how remote sent answer secure call rc bytes received he pid runs run quiet=0 expected_lines
  local level_key given start ends console logged notice not_moved
  how=$(cell "$sessions" "$name" 3)
  remote=$(cell "$sessions" "$name" 4)
  answer=$(cell "$sessions" "$name" 7)
  secure=$(cell "$sessions" "$name" 8)
  call=$(cell "$sessions" "$name" 9)
  rc=$(cell "$sessions" "$name" 10)
  bytes=$(cell "$sessions" "$name" 11)
  received=$(cell "$sessions" "$name" 12)
  sent=$(cell "$sessions" "$name" 6)
  ends=$(cell "$sessions" "$name" 13)
  console=$(cell "$sessions" "$name" 14)
  logged=$(cell "$sessions" "$name" 15)
  notice=$(cell "$sessions" "$name" 16)
  he=${remote%% *}
  [[ " $(cell "$stations" "$station_name" 2) " == *" quiet "* ]] && quiet=1
  # The runs of the stand-in since this row began whose first `he` is
  # this row's remote.
  runs=()
  for run in $(ls "$station/stand-in/runs" 2>/dev/null | tail -n +"$((row_runs[$name] + 1))"); do
    [ "$(tr '\0' '\n' <"$station/stand-in/runs/$run/stdin" | sed -n 's/^he=//p' | head -1)" = "$he" ] &&
      runs+=("$station/stand-in/runs/$run")
  done
  if [ "$answer" = none ]; then
    check "$name: VASK is not run" [ ${#runs[@]} -eq 0 ]
    if [ "$how" = silent ]; then
      check "$name: nothing of the hook reaches binkd's log" \
        eval '! tail -c +"$((row_offset[$name] + 1))" "$station/binkd.log" | grep -a "\] vask" >/dev/null'
      return 0
    fi
  else
    check "$name: VASK is run once for the session (runs: ${#runs[@]})" [ ${#runs[@]} -eq 1 ]
    [ ${#runs[@]} -eq 1 ] || return 0
    run=${runs[0]}
    printf '%s\0' --binkd >"$work/args"
    check "$name: VASK's arguments are --binkd alone" same_bytes "$work/args" "$run/args"
    check "$name: VASK holds nothing of binkd's open (a socket)" eval '! grep -q socket: "$run/fds"'
    start=$(tr '\0' '\n' <"$run/stdin" | sed -n 's/^start=//p' | head -1)
    check "$name: start is the session's start, in seconds since 1970 ($start)" \
      eval '[[ "$start" =~ ^[0-9]+$ ]] && [ "$start" -ge $((row_start[$name] - 2)) ] && [ "$start" -le "${row_end[$name]}" ]'
    expected_facts "$station" "$quiet" "$remote" "$call" "$secure" "$rc" "$bytes" "$received" "$start" >"$work/facts"
    check "$name: the facts, every record in its order" same_bytes "$work/facts" "$run/stdin"
  fi
  # Every file where it ends, with the content the remote sent; a file
  # moved is no longer where binkd put it.
  paste -d '\n' <(received_paths "$received") <(end_paths "$ends" "$received") \
    <(source_files "$sent" "$work/files" | head -n "$(received_paths "$received" | grep -c . || true)") |
    perl -e '
      my $station = shift;
      while (defined(my $path = <STDIN>)) {
        my ($end, $source) = (scalar <STDIN>, scalar <STDIN>);
        chomp($path, $end, $source);
        next if $path eq "";
        my $same = 0;
        if (open(my $ended, "<:raw", "$station/$end") && open(my $sent, "<:raw", $source)) {
          local $/;
          $same = (<$ended> // "") eq (<$sent> // "");
        }
        if (!$same) { print "$end\n" } elsif ($end ne $path && -e "$station/$path") { print "$path (still)\n" }
      }' "$station" >"$work/wrong-files"
  check "$name: each file ends $ends, with the content sent ($(head -3 "$work/wrong-files" | tr '\n' ' '))" \
    [ ! -s "$work/wrong-files" ]
  # VASK.LOG and the notice: the group's output holds this session's.
  if [ "$logged" != - ]; then
    expected_log_block "$logged" "$received" >"$work/expected-block"
    check "$name: the lines the session adds to VASK.LOG" take_match "$work/expected-block" "$work/group/log"
  fi
  if [ "$notice" != - ]; then
    notice=${notice//@ST@/$station}
    expected_notice "${notice%% *}" "${notice#* }" >"$work/expected-notice"
    check "$name: the notice, naming ${notice%% *}" take_match "$work/expected-notice" "$work/group/notices"
  fi
  # binkd's log: the session's lines of VASK and the hook, in their order
  # but for standard error's, which may come between standard output's.
  pid=$(session_pid "$station/binkd.log" "${row_offset[$name]}" "$he")
  level_key=$answer
  [ "$answer" = 3 ] && [ "$quiet" = 1 ] && level_key=3-quiet
  [ "$answer" = none ] && level_key=none-$station_name
  level_key=${level_key#chatty-}
  # A file VASK could not move is said again after the level, at binkd's
  # error level.
  not_moved=$(grep -o '; Could not move ' <<<"; $console" | grep -c . || true)
  expected_lines=$( (vask_lines "$answer" "$he" "$received" "$console" | sort
    cell "$level_lines" "$level_key" 2 | sed -e "s|@HE@|$he|g" -e "s|@VASK@|$station_vask|g" -e "s|@ST@|$station|g"
    [ "$not_moved" -eq 0 ] || echo "? vask-binkd: $not_moved file(s) of the session with $he could not be moved: they stay where binkd put them (VASK's lines above say why)") )
  given=$(log_lines_of "$station/binkd.log" "${row_offset[$name]}" "${pid:-none}" | grep -E '^. vask(-binkd)?: ' |
    sed -E 's/^\+ vask: done in [0-9]+\.[0-9]{2} seconds$/+ vask: done in N.NN seconds/' || true)
  given=$( (grep -v '^. vask-binkd: ' <<<"$given" | grep . | sort; grep '^. vask-binkd: ' <<<"$given") || true)
  check "$name: binkd's log holds VASK's lines and its level, at binkd's levels (session $pid)" same_lines "$expected_lines" "$given"
  check "$name: binkd's log holds no Perl error of the session" \
    eval '! log_lines_of "$station/binkd.log" "${row_offset[$name]}" "${pid:-none}" | grep -a "^? Perl " >/dev/null'
  case $how in
    resume)
      check "$name: binkd took up the file where the cut left it" \
        eval 'tail -c +"$((row_offset[$name] + 1))" "$station/binkd.log" | grep -aE "\] receiving BIG\.ZIP \(4000000 byte\(s\), off [1-9][0-9]*\)" >/dev/null'
      ;;
  esac
  if [ "$how" = reload ]; then
    check "$name: binkd, reading its configuration anew, has the hook check the settings again" \
      same_lines "$(cell "$stations" "$station_name" 3 | sed 's/ ; /\n/g' | sed -e "s|@VASK@|$station_vask|g" -e "s|@ST@|$station|g")" \
      "$(log_lines_of "$station/binkd.log" "${row_offset[$name]}" "$station_pid" | grep -E '^. vask-binkd: ' || true)"
  fi
  if [[ " $(cell "$stations" "$station_name" 2) " == *" joined "* ]]; then
    check "$name: the operator's own after_session runs beside the hook's, and is given VASK's level" \
      eval 'log_lines_of "$station/binkd.log" "${row_offset[$name]}" "$pid" |
        grep -E "^\+ operator.s after_session: [1-9][0-9]* lines seen, he $he, level ${answer#chatty-}\$" >/dev/null'
  fi
}

# The table, row by row; a slow or call-on row's session runs on while the
# next row's starts, and both are checked when both have ended.
slow_pid=
group=()
while IFS='|' read -r -u 3 name station_of how remote password sent answer _; do
  name=$(trim "$name")
  station_of=$(trim "$station_of")
  how=$(trim "$how")
  remote=$(trim "$remote")
  password=$(trim "$password")
  sent=$(trim "$sent")
  answer=$(trim "$answer")
  begin_station "$station_of"
  if [ ${#group[@]} -eq 0 ]; then
    : >"$station/stand-in/answers"
    ended_before=$(ended_sessions "$station/binkd.log")
    group_log_offset=$(stat -c %s "$station/vask/VASK.LOG" 2>/dev/null || echo 0)
    ls -A "$station/netmail" >"$work/netmail-before" 2>/dev/null || true
  fi
  [ "$remote" = - ] || echo "${remote%% *} $answer" >>"$station/stand-in/answers"
  run_session "$name" "$how" "$remote" "$password" "$sent"
  group+=("$name")
  case $how in slow | call-on) continue ;; esac
  if [ -n "$slow_pid" ]; then
    wait "$slow_pid" 2>/dev/null || true
    slow_pid=
  fi
  wait_for_sessions "$station/binkd.log" "$((ended_before + ${#group[@]}))" 60 || true
  collect_group_output "$work/group"
  for member in "${group[@]}"; do row_end[$member]=$(($(date +%s) + 1)); check_session "$member"; done
  check "${group[*]}: VASK.LOG holds no other lines" left_over "$work/group/log"
  check "${group[*]}: the netmail folder holds no other notice" left_over "$work/group/notices"
  if [ ${#group[@]} -eq 2 ] && [ "$(cell "$sessions" "${group[0]}" 3)" = slow ]; then
    # The short session came and went while the slow one received: its
    # run came first, the slow session's first file lay in
    # inbound-nonsecure beside its own, and it stayed there.
    first=$(ls "$station/stand-in/runs" | tail -2 | head -1)
    check "${group[0]} and ${group[1]} overlapped: the short session's VASK ran first" \
      eval '[ "$(tr "\0" "\n" <"$station/stand-in/runs/$first/stdin" | sed -n "s/^he=//p" | head -1)" = "$(cell "$sessions" "${group[1]}" 4 | cut -d" " -f1)" ]'
    slow_file=$(received_paths "$(cell "$sessions" "${group[0]}" 12)" | sed -n 1p)
    slow_file=${slow_file##*/}
    check "${group[1]}: the slow session's $slow_file lay in inbound-nonsecure when its VASK began, and stayed" \
      eval 'grep -qxF "$slow_file" "$station/stand-in/runs/$first/nonsecure-before" &&
        grep -qxF "$slow_file" "$station/stand-in/runs/$first/nonsecure-after"'
  fi
  group=()
done 3< <(rows "$sessions")
stop_all

finish "binkd sessions with the hook and VASK"
