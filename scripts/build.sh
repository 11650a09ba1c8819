#!/usr/bin/env bash
# Configures and builds one configuration: build.sh DIR [cmake options...]
# Says on standard error what it does: configuring, then building with the build's progress
# figure (one updating line on a terminal, a line every tenth otherwise). The compiler's
# output is shown only when the build fails. Jobs: $CMAKE_BUILD_PARALLEL_LEVEL, else one per
# processor.
set -euo pipefail
dir=$1
shift
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
say() { printf '%s\n' "$*" >&2; }

# Reads the build's output into the log and shows its progress figure: "[ 42%]" (make) or
# "[12/345]" (ninja).
progress() {
  local line percent shown=-1 terminal=0
  [ -t 2 ] && terminal=1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
    else
      continue
    fi
    if [ "$terminal" = 1 ]; then
      ((percent > shown)) && printf '\r  building: %3d%%' "$percent" >&2 && shown=$percent
    elif ((percent / 10 > shown / 10 || (shown < 0 && percent >= 0))); then
      say "  building: $percent%"
      shown=$percent
    fi
  done
  [ "$terminal" = 1 ] && [ "$shown" -ge 0 ] && printf '\n' >&2
  return 0
}

say "configuring $dir"
if ! cmake -S "$(dirname "$0")/.." -B "$dir" -DDD_WERROR=ON "$@" >"$log" 2>&1; then
  cat "$log" >&2
  say "configuring $dir failed"
  exit 1
fi
: >"$log"
say "building $dir ($jobs jobs)"
started=$SECONDS
if ! cmake --build "$dir" -j"$jobs" 2>&1 | progress; then
  say "building $dir failed; the compiler's output:"
  grep -v -E '^\[ *[0-9]+%\] |^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
  exit 1
fi
say "built $dir in $((SECONDS - started)) s"
