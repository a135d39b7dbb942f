#!/usr/bin/env bash
# Builds and runs the whole test suite: once as a normal release build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DZELVORA_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DZELVORA_SANITIZE=address,undefined
