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
#
# Where AFTER_BIN has measured_run (a build with the benchmarks), each run is measured by it, and
# the line goes on with the medians of the processor time (user and system) of each, which other
# programs busy on the machine stretch less than the wall time.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BEFORE_BIN AFTER_BIN PAIRS [ARGS...]" >&2; exit 2; }
before=$1 after=$2 pairs=$3
shift 3
measure=$after/measured_run
# One run's wall time in microseconds, and where measured_run measures it its processor time.
run() {
  local program=$1/${DD_BENCH_PROGRAM:-ddhost}
  if [ -x "$measure" ]; then
    "$measure" 0 /dev/null "$program" "${@:2}" | awk '{ print $3, $5 }'
    return
  fi
  local start=$EPOCHREALTIME
  "$program" "${@:2}" >/dev/null 2>&1 || true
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
# The median of field `field` of the runs `runs...`.
medians() { local field=$1; shift; printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | median; }
awk -v b="$(medians 1 "${b[@]}")" -v a="$(medians 1 "${a[@]}")" -v n="$pairs" \
  -v pb="$(medians 2 "${b[@]}")" -v pa="$(medians 2 "${a[@]}")" -v args="${*:-(overview)}" \
  -v program="${DD_BENCH_PROGRAM:-ddhost}" -v measured="$([ -x "$measure" ] && echo 1)" 'BEGIN {
  printf "%s %s: %d pairs, median before %.2f ms, after %.2f ms, ratio %.3f", program, args, n,
         b / 1000, a / 1000, a / b
  if (measured) printf "; processor time: median before %.2f ms, after %.2f ms, ratio %.3f",
                       pb / 1000, pa / 1000, (pb > 0) ? pa / pb : 0
  printf "\n" }'
