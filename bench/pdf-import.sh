#!/usr/bin/env bash
# PDF text import in the real program (the workspace's home view and the collapsed bar's quiet
# page) beside pdftotext on the same files, medians and ratios. Not part of the test run.
# Usage: bench/pdf-import.sh [build-dir]   (TAVRO_BENCH_RUNS sets the runs per file.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "pdf-import: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "pdf-import: pdftotext is not installed" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/pdf_import.mjs"
