#!/usr/bin/env bash
# Measures the cold start of tavro-desktop to both pages loaded and its memory at rest, beside
# the floor program (bench/floor) in the same run, and prints both medians and their ratio. Not
# part of the test run. Usage: bench/cold-start.sh [build-dir]
# (TAVRO_BENCH_RUNS sets the number of runs per program; TAVRO_FLOOR_BINARY another floor.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "cold-start: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
export TAVRO_FLOOR_BINARY="${TAVRO_FLOOR_BINARY:-$build/bench/tavro_floor}"
[ -x "$TAVRO_FLOOR_BINARY" ] || { echo "cold-start: build the floor first (target tavro_floor)" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/cold_start.mjs"
