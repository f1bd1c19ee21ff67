#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seed
# corpus in tests/fuzz/corpus: a fixed seed and a fixed number of inputs a
# target, so that a run is repeatable, within a time budget a target, so
# that a run on a machine too busy for its inputs still ends: a target
# that reaches its budget says how many inputs it took. The targets run
# side by side, as many at once as there are processors. New inputs go to
# a scratch folder; a crash leaves its input there and fails the run.
#
#   bash tools/fuzz.sh [RUNS [SECONDS]]   (default 200000 inputs and 120 seconds a target)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages --no-tests clang libfuzzer
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

runs=${1:-200000}
budget=${2:-120}
at_once=$(nproc)
scratch=$(mktemp -d /tmp/vask-fuzz-XXXXXX)

fuzz() {  # target, corpus: its exit status in scratch/TARGET.status
  local status=0
  build/fuzz/tests/fuzz/fuzz_"$1" -seed=1 -runs="$runs" -max_total_time="$budget" -max_len=12000 \
    -artifact_prefix="$scratch/$1/crash-" "$scratch/$1" "$2" >"$scratch/$1.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$1.status"
}

targets=()
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  targets+=("$target")
  mkdir -p "$scratch/$target"
  while [ "$(jobs -pr | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  fuzz "$target" "$corpus" &
done
wait

passed=0
failed=0
short=0
for target in "${targets[@]}"; do
  done_line=$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$scratch/$target.log" || true)
  taken=$(grep -o '[0-9]*' <<<"$done_line" | head -1)
  if [ "$(cat "$scratch/$target.status")" -eq 0 ] && [ -n "$done_line" ]; then
    if [ "$taken" -lt "$runs" ]; then
      echo "fuzz_$target: $done_line: its time budget of $budget seconds ended it before $runs inputs"
      short=$((short + 1))
    else
      echo "fuzz_$target: $done_line"
    fi
    passed=$((passed + 1))
  else
    echo "fuzz_$target FAILED; its input is in $scratch/$target, its log $scratch/$target.log"
    tail -20 "$scratch/$target.log"
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$scratch"
echo "fuzzing: $passed passed, $failed failed$( ((short == 0)) || echo "; $short ended by the time budget")"
[ "$failed" -eq 0 ]
