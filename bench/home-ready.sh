#!/usr/bin/env bash
# Time from starting tavro-desktop until the workspace home view is ready for typing, beside the
# floor program (bench/floor) in the same run, as medians and their ratio. Not part of the test
# run. Usage: bench/home-ready.sh [build-dir]   (TAVRO_BENCH_RUNS sets the runs per program,
# TAVRO_BENCH_SIZES the stored workspaces in MB, default "0 1 4 16".)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "home-ready: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
export TAVRO_FLOOR_BINARY="${TAVRO_FLOOR_BINARY:-$build/bench/tavro_floor}"
[ -x "$TAVRO_FLOOR_BINARY" ] || { echo "home-ready: build the floor first (target tavro_floor)" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/home_ready.mjs"
