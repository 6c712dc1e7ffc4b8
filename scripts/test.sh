#!/usr/bin/env bash
# Runs the whole test suite: a plain build and an AddressSanitizer + UndefinedBehaviorSanitizer
# build under CTest, and the libFuzzer targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}
# CI builds treat every compiler warning as an error.
werror=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON

cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" >/dev/null
cmake --build build/plain -j"$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DDURODE_SANITIZE=ON -DDURODE_BENCH=OFF \
  "$werror" >/dev/null
cmake --build build/sanitize -j"$jobs"

if ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DDURODE_SANITIZE=ON \
    -DDURODE_FUZZ=ON -DDURODE_TESTS=OFF -DDURODE_BENCH=OFF "$werror" >/dev/null
  targets=$(for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
  # shellcheck disable=SC2086
  cmake --build build/fuzz -j"$jobs" --target $targets
  for f in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    echo "== fuzzing $name for ${fuzz_seconds}s"
    log=$(mktemp)
    if ! build/fuzz/tests/fuzz/"$name" -max_total_time="$fuzz_seconds" "$corpus" >"$log" 2>&1; then
      tail -n 60 "$log"; echo "fuzzer $name failed"; exit 1
    fi
    tail -n 2 "$log"
    rm -rf "$corpus" "$log"
  done
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure
echo "== tests"
ctest --test-dir build/plain -j"$jobs" --output-on-failure
