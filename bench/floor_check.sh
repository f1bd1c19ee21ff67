#!/usr/bin/env bash
# Checks that vask-floor leaves a station exactly as VASK does: for each
# outcome, VASK (its test build, on a fixed clock) and the floor each run
# on a copy of the same station, and the two stations afterwards hold the
# same entries with the same bytes, modes and stored attributes (the
# stamps included: the copies keep the modification times), and the runs
# end with the same level and the same console output.
#
#   bash bench/floor_check.sh BUILD_DIR [vask-bench-station options]
# Without options: a small station, named by host paths and then by DOS
# paths on a mapped drive.
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
forms=("$*")
[ $# -gt 0 ] || forms=("--messages 30 --new 8 --old 30 --passwords 40 --twits 5 --history 20"
                       "--messages 30 --new 8 --old 30 --passwords 40 --twits 5 --history 20 --drive c")
work=$(mktemp -d /tmp/vask-floor-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# One line per entry: path, type and mode, content digest, stored byte, stamp.
manifest() {
  python3 - "$1" <<'PY'
import hashlib, os, stat, sys
root = sys.argv[1]
for directory, dirs, files in sorted(os.walk(root)):
    dirs.sort()
    for name in sorted(dirs + files):
        path = os.path.join(directory, name)
        facts = os.lstat(path)
        digest = "-"
        if stat.S_ISREG(facts.st_mode):
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        stored = []
        for attribute in ("user.DOSATTRIB", "user.vask.stamp"):
            try:
                stored.append(os.getxattr(path, attribute, follow_symlinks=False).decode("latin-1"))
            except OSError:
                stored.append("<none>")
        print(os.path.relpath(path, root), oct(facts.st_mode), digest, *stored, sep="\t")
PY
}

run_on_copy() {  # program name
  rm -rf "$work/station"
  cp -a "$work/made" "$work/station"
  # A file written (or copied) within the present tick of the file
  # system's clock is left new by a run; let the station settle first.
  sleep 0.05
  local level=0
  local fd=$work/station/fd mapped=()
  if [ -n "$drive" ]; then
    fd="$drive:\\FD"
    mapped=("VASK_DRIVE_$drive=$work/station")
  fi
  (cd "$work/station" && env -i PATH="$PATH" VASK_TEST_CLOCK="2026-12-22 09:05:07" FD="$fd" "${mapped[@]}" \
    "$1" >"$work/$2.console") || level=$?
  echo "$level" >"$work/$2.level"
  manifest "$work/station" >"$work/$2.manifest"
}

for form in "${forms[@]}"; do
  read -r -a options <<<"$form"
  # A station named by DOS paths (--drive X) is run as a mailer in an
  # emulator runs VASK: drive X: mapped to the station, FD a DOS path.
  drive=
  for ((i = 0; i + 1 < ${#options[@]}; i++)); do
    [ "${options[i]}" = --drive ] && drive=${options[i + 1]^^}
  done
  for outcome in unprotected protected twit outbound; do
    # Made under the name the copies take, which SETUP.FD and VASK.CFG name.
    rm -rf "$work/made" "$work/station"
    "$bin/vask-bench-station" "$work/station" "${options[@]}" --outcome "$outcome" >/dev/null
    mv "$work/station" "$work/made"
    run_on_copy "$bin/tests/vask-test" vask
    run_on_copy "$bin/vask-floor" floor
    same=true
    for part in level console manifest; do
      if ! cmp -s "$work/vask.$part" "$work/floor.$part"; then
        echo "$outcome ($form): the floor's $part differs from VASK's:"
        diff "$work/vask.$part" "$work/floor.$part" | head -20 || true
        same=false
      fi
    done
    if $same; then
      echo "$outcome${drive:+ on drive $drive:}: the floor leaves the station as VASK does"
    else
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ]
