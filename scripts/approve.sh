#!/usr/bin/env bash
# Writes the approved outputs (tests/approved/NAME.json) from the current sources: for each line
# of tests/approved/list.txt, what `ddhost ARGS` prints, one value a line. Run it only after a
# change to the description or to ddhost that was checked as right, then review the diff of
# tests/approved/ like code. Needs python3 for the layout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v python3 >/dev/null || { echo "approve.sh: needs python3" >&2; exit 2; }
build=${DD_APPROVE_BUILD:-$root/build}
echo "== building ddhost in $build"
cmake -S "$root" -B "$build" -DDD_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ddhost component >/dev/null
cd "$root"
while read -r name args; do
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  status=0
  # The arguments are plain words (no quotes): split them as the test does.
  # shellcheck disable=SC2086
  "$build/bin/ddhost" $args >"tests/approved/$name.json.tmp" </dev/null || status=$?
  if [ "$status" -gt 1 ]; then
    echo "approve.sh: ddhost $args failed with exit $status" >&2
    rm -f "tests/approved/$name.json.tmp"
    exit 1
  fi
  # The module's folder differs from build to build: it is kept as a placeholder.
  python3 -c 'import json, sys
doc = json.loads(open(sys.argv[1]).read().replace(sys.argv[3], "<module folder>"))
with open(sys.argv[2], "w") as out:
    json.dump(doc, out, indent=1, ensure_ascii=False)
    out.write("\n")' "tests/approved/$name.json.tmp" "tests/approved/$name.json" \
    "$(cd "$build/bin" && pwd -P)"
  rm -f "tests/approved/$name.json.tmp"
  echo "   $name"
done <tests/approved/list.txt
