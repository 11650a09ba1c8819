#!/usr/bin/env bash
# Sets up, builds, and runs ddhost (arguments are passed on, e.g. `show units_code`). What it
# does goes to standard error; ddhost's output alone to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DDD_TESTS=OFF -DDD_BENCH=OFF
echo "running build/bin/ddhost${*:+ $*}" >&2
exec "$root/build/bin/ddhost" "$@"
