#!/usr/bin/env bash
# Times the loads of the trees of libraries whose search is costly (tests/search_trees.h), and of a
# module that needs every library of the loader's cache that loads together (cache_all), whole
# processes, in turn: each tree's module loaded
# - by the loader alone (origin_open);
# - by the loader alone, then asked with one no-load open (dlopen RTLD_NOLOAD) for each name that
#   the module and its libraries need which object it holds for it (origin_open --ask): what the
#   loader costs the platform's look after a load where its comparison of the loader's lists
#   before and after the load cannot tell which file the loader took, were it so for every name;
# - through the platform (platform_open), its check before the load and its look after included.
# It prints a line for each tree: the median time of each, those of the last two as multiples of
# the loader alone's, and the peak resident set (RSS, the highest of the runs) of the loader alone
# and of the platform:
#
#   dense200 (3 runs of each, medians): loader alone 0.424 s, peak RSS 15.1 MiB | loader alone
#   then one no-load open per needed name 18.817 s, 44.4x loader alone | platform 0.825 s, 1.9x
#   loader alone, peak RSS 19.5 MiB
#
# (one line, cut here), with what went otherwise after a ";" (runs stopped at the limit, a failing
# load, a refusal).
#
#   bench/tree_times.sh BIN RUNS [TREE...]
#
# BIN is the bin/ folder of a build with the tests and the benchmarks (-DDD_TESTS=ON -DDD_BENCH=ON):
# the trees are written by its origin/search/search_trees, into a temporary folder removed at the
# end, and each run is measured by its measured_run. RUNS runs of each, in turn (loader alone,
# loader alone then asked, platform), so that a machine that gets busier weighs on all alike; all
# trees where none is named (search_trees names them: chain50, chain30_leaves, ring300_rpath,
# ring300_runpath, chain60, fan300, dense200, layers40x12, ring500_rpath, ring500_runpath,
# runpath1024x2048, runpath605x4000, runpath1024x8192, and cache_all, whose libraries search_trees
# finds by trying loads, some seconds, and says on standard error how many; it also writes a ring
# of any size from 2 to 1000, named ringN_rpath or ringN_runpath). DD_TREE_SECONDS (default 300) stops each run after that many seconds: such runs
# are counted at the limit, and the line says how many there were, so that the median is then at
# least what it shows. A tree that the platform refuses is said so, with the exit status of
# platform_open (1 refused, 2 not found, 3 anything else) and its first line.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BIN RUNS [TREE...]" >&2; exit 2; }
bin=$(cd "$1" && pwd) runs=$2
shift 2
limit=${DD_TREE_SECONDS:-300}
search=$bin/origin/search
for program in "$search/search_trees" "$search/origin_open" "$search/platform_open" \
  "$bin/measured_run"; do
  [ -x "$program" ] || { echo "no $program: build with -DDD_TESTS=ON -DDD_BENCH=ON" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# One run of `program` on `module`: appends "HOW STATUS MICROSECONDS KIB" to the file `into`;
# what the program said goes to `into`.out.
run() {
  local into=$1
  shift
  "$bin/measured_run" "$limit" "$into.out" "$@" >>"$into"
}
# The summary of the runs in `file`: "median-seconds peak-MiB stopped exit-status".
summary() {
  local file=$1 stopped
  stopped=$(awk '$1 == "limit"' "$file" | wc -l)
  awk -v limit="$limit" '{ print ($1 == "limit") ? limit * 1000000 : $3 }' "$file" | median |
    awk -v stopped="$stopped" -v file="$file" '{ m = $1 }
      END { peak = 0; status = "-"
            while ((getline line < file) > 0) { split(line, f, " ");
              if (f[4] > peak) peak = f[4]; if (f[1] == "exit") status = f[2] }
            printf "%.3f %.1f %d %s\n", m / 1000000, peak / 1024, stopped, status }'
}
# Adds to `words` what the runs of one kind (KIND, their summary's STOPPED and STATUS, their
# output OUT) did otherwise than end well: "FAILS" is what a failing exit is said as.
remark() {
  local kind=$1 stopped=$2 status=$3 out=$4 fails=$5
  [ "$stopped" = 0 ] || words+="; $stopped of $runs $kind runs stopped at ${limit} s"
  [ "$status" = 0 ] || [ "$status" = - ] ||
    words+="; $fails (exit status $status): $(head -c 300 "$out" | head -1)"
}
"$search/search_trees" "$work" "$@" >"$work/trees"
while read -r name module; do
  alone=$work/$name.alone asked=$work/$name.asked platform=$work/$name.platform
  : >"$alone"
  : >"$asked"
  : >"$platform"
  run "$work/warm" "$search/origin_open" "$module"  # the tree's files read once into the cache
  for ((i = 0; i < runs; i++)); do
    run "$alone" "$search/origin_open" "$module"
    run "$asked" "$search/origin_open" "$module" --ask
    run "$platform" "$search/platform_open" "$module"
  done
  read -r a_median a_peak a_stopped a_status < <(summary "$alone")
  read -r q_median q_peak q_stopped q_status < <(summary "$asked")
  read -r p_median p_peak p_stopped p_status < <(summary "$platform")
  words=""
  remark "loader alone" "$a_stopped" "$a_status" "$alone.out" "the loader alone fails"
  remark "loader alone then asked" "$q_stopped" "$q_status" "$asked.out" \
    "the loader alone then asked fails"
  remark platform "$p_stopped" "$p_status" "$platform.out" "the platform refuses it"
  awk -v name="$name" -v n="$runs" -v a="$a_median" -v q="$q_median" -v p="$p_median" \
    -v am="$a_peak" -v pm="$p_peak" -v words="$words" 'BEGIN {
    printf "%s (%d runs of each, medians): loader alone %.3f s, peak RSS %.1f MiB | loader alone then one no-load open per needed name %.3f s, %.1fx loader alone | platform %.3f s, %.1fx loader alone, peak RSS %.1f MiB%s\n",
           name, n, a, am, q, (a > 0) ? q / a : 0, p, (a > 0) ? p / a : 0, pm, words }'
done <"$work/trees"
