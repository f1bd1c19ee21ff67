#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly from its
# seed corpus in tests/fuzz/corpus (a fixed seed and a fixed number of runs,
# so that a run is repeatable). New inputs go to a scratch folder; a crash
# leaves its input there and fails the run.
#
#   bash tools/fuzz.sh [RUNS]     (default 200000 inputs a target)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/require.sh
require_packages --no-tests clang
probe=$(mktemp -d /tmp/vask-fuzz-probe-XXXXXX)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  require_packages --no-tests libclang-rt-dev
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" ||
    { echo "clang cannot build libFuzzer targets: install libclang-rt-dev" >&2; exit 1; }
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

runs=${1:-200000}
scratch=$(mktemp -d /tmp/vask-fuzz-XXXXXX)
passed=0
failed=0
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir -p "$scratch/$target"
  if build/fuzz/tests/fuzz/fuzz_"$target" -seed=1 -runs="$runs" -max_total_time=30 -max_len=12000 \
      -artifact_prefix="$scratch/$target/crash-" "$scratch/$target" "$corpus" >"$scratch/$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$scratch/$target.log")"
    passed=$((passed + 1))
  else
    echo "fuzz_$target FAILED; its input and log are in $scratch/$target"
    tail -20 "$scratch/$target.log"
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$scratch"
echo "fuzzing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
