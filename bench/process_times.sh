#!/usr/bin/env bash
# Times whole ddhost processes of two builds, alternating, and prints the ratio of their
# medians: what a change costs a user per command, process start and module load included.
#
#   bench/process_times.sh BEFORE_BIN AFTER_BIN PAIRS [ARGS...]
#
# BEFORE_BIN and AFTER_BIN are build folders' bin/ (ddhost with its module and platform library
# beside it); ARGS are ddhost's (none: the overview). Standard output is discarded. Runs
# alternate, before then after, so that a machine that gets busier weighs on both alike.
#
# DD_BENCH_PROGRAM names another program of the bin/ folders to time in ddhost's place: with
# origin/search/platform_open (a build with the tests) and a module's path as ARGS, a host's
# load of that module through the platform, the check of its libraries included.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BEFORE_BIN AFTER_BIN PAIRS [ARGS...]" >&2; exit 2; }
before=$1 after=$2 pairs=$3
shift 3
# One run's wall time in microseconds.
run() {
  local start=$EPOCHREALTIME
  "$1/${DD_BENCH_PROGRAM:-ddhost}" "${@:2}" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run "$before" "$@" >/dev/null && run "$after" "$@" >/dev/null  # warm the file cache
b=() a=()
for ((i = 0; i < pairs; i++)); do
  b+=("$(run "$before" "$@")")
  a+=("$(run "$after" "$@")")
done
mb=$(printf '%s\n' "${b[@]}" | median)
ma=$(printf '%s\n' "${a[@]}" | median)
awk -v b="$mb" -v a="$ma" -v n="$pairs" -v args="${*:-(overview)}" \
  -v program="${DD_BENCH_PROGRAM:-ddhost}" 'BEGIN {
  printf "%s %s: %d pairs, median before %.2f ms, after %.2f ms, ratio %.3f\n",
         program, args, n, b / 1000, a / 1000, a / b }'
