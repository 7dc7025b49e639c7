#!/usr/bin/env bash
# An answer streamed for a minute with 0 MB and with 40 MB of conversation stored: the page's
# longest main-thread gap and the program's CPU time (tavro-desktop and its web processes), the
# 40 MB run beside the 0 MB run in the same session, as a ratio. Not part of the test run.
# Usage: bench/stream-save.sh [build-dir]   (TAVRO_BENCH_SIZES sets the stored sizes in MB,
# default "0 40"; TAVRO_BENCH_SECONDS the answer's length, default 60.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "stream-save: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/stream_save.mjs"
