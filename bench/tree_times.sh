#!/usr/bin/env bash
# Times the loads of the trees of libraries whose search is costly (tests/search_trees.h), and of a
# module that needs every library of the loader's cache that loads together (cache_all), whole
# processes, in turn, each tree's module M (and M2, a copy of it beside it: a second module on the
# same libraries) in each order that a host may come to it, by the loader alone and through the
# platform (its check before the load and after it included):
# - first: M, in a process that holds none of its libraries (origin_open; platform_open);
# - twice: M, then M again in the same process (host_steps try M try M; platform M platform M);
# - second: M, then M2 (host_steps try M try M2; platform M platform M2);
# - after: M loaded by the loader alone, then M (host_steps try M try M; try M platform M);
# - second after: M loaded by the loader alone, then M2 (try M try M2; try M platform M2).
# It prints a line for each tree and order: the median processor time (user and system, of the
# process alone, so that the other programs busy on a shared machine weigh on it little) of each,
# the platform's as a multiple of the loader alone's, and the peak resident set (RSS, the highest of
# the runs) of each; then the median wall time of each, and its multiple:
#
#   dense200, second (3 runs of each, medians): loader alone 0.170 s, peak RSS 20.9 MiB |
#   platform 0.440 s, 2.6x loader alone, peak RSS 26.2 MiB, 1.3x loader alone | wall time:
#   loader alone 0.180 s, platform 0.460 s, 2.6x
#
# (one line, cut here), with what went otherwise after a ";" (runs stopped at the limit, a failing
# load, a refusal).
#
#   bench/tree_times.sh BIN RUNS [TREE...]
#
# BIN is the bin/ folder of a build with the tests and the benchmarks (-DDD_TESTS=ON -DDD_BENCH=ON):
# the trees are written by its origin/search/search_trees, into a temporary folder removed at the
# end, and each run is measured by its measured_run. RUNS runs of each, in turn (loader alone,
# platform), so that a machine that gets busier weighs on both alike; all trees where none is
# named (search_trees names them: chain50, chain30_leaves, ring300_rpath, ring300_runpath,
# chain60, fan300, dense200, layers40x12, ring500_rpath, ring500_runpath, runpath1024x2048,
# runpath605x4000, runpath1024x8192, chain200, fan400, fan500, and cache_all, whose libraries
# search_trees finds by trying loads, some seconds, and says on standard error how many; it also
# writes a ring of any size from 2 to 1000, named ringN_rpath or ringN_runpath, and a chain or a
# fan of any length from 1 to 1000, chainN or fanN).
# DD_TREE_ORDERS names the orders to time (default: "first twice second after second-after").
# DD_TREE_SECONDS (default 300) stops each run after that many seconds: such runs are counted at
# the limit, and the line says how many there were, so that the median is then at least what it
# shows. A tree that the platform refuses is said so, with the exit status of platform_open or
# host_steps (1 refused, 2 not found, 3 anything else) and its first line.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BIN RUNS [TREE...]" >&2; exit 2; }
bin=$(cd "$1" && pwd) runs=$2
shift 2
limit=${DD_TREE_SECONDS:-300}
orders=${DD_TREE_ORDERS:-first twice second after second-after}
search=$bin/origin/search
for program in "$search/search_trees" "$search/origin_open" "$search/platform_open" \
  "$search/host_steps" "$bin/measured_run"; do
  [ -x "$program" ] || { echo "no $program: build with -DDD_TESTS=ON -DDD_BENCH=ON" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# One run of a program: appends "HOW STATUS WALL-MICROSECONDS KIB PROCESSOR-MICROSECONDS" to the
# file `into`; what the program said goes to `into`.out.
run() {
  local into=$1
  shift
  "$bin/measured_run" "$limit" "$into.out" "$@" >>"$into"
}
# The median of field `field` of the runs in `file`, in seconds: a run stopped at the limit counts
# as the limit.
median_seconds() {
  awk -v limit="$limit" -v field="$2" '{ print ($1 == "limit") ? limit * 1000000 : $field }' "$1" |
    median | awk '{ printf "%.3f\n", $1 / 1000000 }'
}
# The summary of the runs in `file`: "median-processor-seconds peak-MiB stopped exit-status
# median-wall-seconds".
summary() {
  local file=$1 stopped
  stopped=$(awk '$1 == "limit"' "$file" | wc -l)
  awk -v stopped="$stopped" -v processor="$(median_seconds "$file" 5)" \
    -v wall="$(median_seconds "$file" 3)" '
      { if ($4 > peak) peak = $4; if ($1 == "exit") status = $2 }
      BEGIN { peak = 0; status = "-" }
      END { printf "%s %.1f %d %s %s\n", processor, peak / 1024, stopped, status, wall }' "$file"
}
# Adds to `words` what the runs of one kind (KIND, their summary's STOPPED and STATUS, their
# output OUT) did otherwise than end well: "FAILS" is what a failing exit is said as.
remark() {
  local kind=$1 stopped=$2 status=$3 out=$4 fails=$5
  [ "$stopped" = 0 ] || words+="; $stopped of $runs $kind runs stopped at ${limit} s"
  [ "$status" = 0 ] || [ "$status" = - ] ||
    words+="; $fails (exit status $status): $(head -c 300 "$out" | head -1)"
}
# The commands of an order, for the module M and its copy M2: the loader alone's, then a tab, then
# the platform's.
commands() {
  local order=$1 m=$2 m2=$3 steps=$search/host_steps
  case $order in
    first) printf '%s\t%s\n' "$search/origin_open $m" "$search/platform_open $m" ;;
    twice) printf '%s\t%s\n' "$steps try $m try $m" "$steps platform $m platform $m" ;;
    second) printf '%s\t%s\n' "$steps try $m try $m2" "$steps platform $m platform $m2" ;;
    after) printf '%s\t%s\n' "$steps try $m try $m" "$steps try $m platform $m" ;;
    second-after) printf '%s\t%s\n' "$steps try $m try $m2" "$steps try $m platform $m2" ;;
    *) echo "unknown order: $order" >&2; exit 2 ;;
  esac
}
"$search/search_trees" "$work" "$@" >"$work/trees"
while read -r name module; do
  second=$(dirname "$module")/m2.so
  cp "$module" "$second"
  run "$work/warm" "$search/origin_open" "$module"  # the tree's files read once into the cache
  for order in $orders; do
    IFS=$'\t' read -r alone_command platform_command < <(commands "$order" "$module" "$second")
    alone=$work/$name.$order.alone platform=$work/$name.$order.platform
    : >"$alone"
    : >"$platform"
    for ((i = 0; i < runs; i++)); do
      # The paths hold no blanks (a folder of mktemp's, and the trees' own names).
      # shellcheck disable=SC2086
      run "$alone" $alone_command
      # shellcheck disable=SC2086
      run "$platform" $platform_command
    done
    read -r a_median a_peak a_stopped a_status a_wall < <(summary "$alone")
    read -r p_median p_peak p_stopped p_status p_wall < <(summary "$platform")
    words=""
    remark "loader alone" "$a_stopped" "$a_status" "$alone.out" "the loader alone fails"
    remark platform "$p_stopped" "$p_status" "$platform.out" "the platform refuses it"
    awk -v name="$name" -v order="$order" -v n="$runs" -v a="$a_median" -v p="$p_median" \
      -v am="$a_peak" -v pm="$p_peak" -v aw="$a_wall" -v pw="$p_wall" -v words="$words" 'BEGIN {
      printf "%s, %s (%d runs of each, medians): loader alone %.3f s, peak RSS %.1f MiB | platform %.3f s, %.1fx loader alone, peak RSS %.1f MiB, %.1fx loader alone | wall time: loader alone %.3f s, platform %.3f s, %.1fx%s\n",
             name, order, n, a, am, p, (a > 0) ? p / a : 0, pm, (am > 0) ? pm / am : 0,
             aw, pw, (aw > 0) ? pw / aw : 0, words }'
  done
done <"$work/trees"
