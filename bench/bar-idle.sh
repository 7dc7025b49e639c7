#!/usr/bin/env bash
# CPU use of tavro-desktop at rest (bar collapsed with the workspace hidden, bar expanded with the
# pointer resting on its island, and the workspace's home view shown) beside the WebKitGTK floor
# program (bench/floor) in the same session, as per cent of one core per process and in total,
# medians of alternating runs and their ratios, with the renderer the program detected. Not
# part of the test run. Usage: bench/bar-idle.sh [build-dir]   (targets tavro-desktop and
# tavro_floor; TAVRO_BENCH_RUNS, TAVRO_BENCH_SECONDS and TAVRO_BENCH_SETTLE_MS tune it.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "bar-idle: build tavro-desktop first" >&2; exit 1; }
export TAVRO_FLOOR_BINARY="${TAVRO_FLOOR_BINARY:-$build/bench/tavro_floor}"
[ -x "$TAVRO_FLOOR_BINARY" ] || { echo "bar-idle: build the floor first (target tavro_floor)" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/bar_idle.mjs"
