#!/usr/bin/env bash
# Sets up, builds the normal and the sanitizer configuration, and runs all tests in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# One setting for the builds' jobs (build.sh reads it too) and for the tests run at once.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
echo "== format"
"$root/scripts/format.sh" --check
echo "== normal build"
"$root/scripts/build.sh" "$root/build" -DDD_TESTS=ON -DDD_BENCH=ON
ctest --test-dir "$root/build" -j"$jobs" --output-on-failure
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DDD_SANITIZE=ON -DDD_TESTS=ON -DDD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" -j"$jobs" --output-on-failure
