#!/usr/bin/env bash
# Measures the cold start of tavro-desktop to both pages loaded and prints it. Not part of the
# test run. Usage: bench/cold-start.sh [build-dir]   (TAVRO_BENCH_RUNS sets the number of runs)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "cold-start: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/cold_start.mjs"
