#!/usr/bin/env bash
# load_workspace and save_workspace in the real program at 1, 4, 16 and 50 MB beside OpenSSL on
# the same machine in the same run (medians of alternating runs, and their ratio). Not part of
# the test run. Usage: bench/workspace-transfer.sh [build-dir]
# TAVRO_BENCH_RUNS sets the runs per size, TAVRO_BENCH_SIZES the sizes in MB (comma-separated).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "workspace-transfer: build tavro-desktop first" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/workspace_transfer.mjs"
