#!/usr/bin/env bash
# The page's longest main-thread gap while a student drops a 20-megapixel photo and a 25 MB
# scanned PDF on the workspace (through the real drag and import), and while each is saved
# afterwards, beside the whole add or save and the time the photo's decode takes in a worker;
# and while text recognition reads a 12-megapixel photo, a 4K screenshot and a scanned PDF page,
# beside the whole recognition; and the first recognition after a start, on a fresh page, beside
# the `tesseract` command on the same picture. Goal: no gap above 200 ms. Not part of the test run.
# Usage: bench/source-intake.sh [build-dir]   (TAVRO_BENCH_RUNS sets the runs per file;
# TAVRO_BENCH_PART=first-recognition measures only the first recognition after a start.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "source-intake: build tavro-desktop first (TAVRO_GTK=ON)" >&2; exit 1; }
[ -x "$build/tests/e2e/tavro-drag-source" ] || { echo "source-intake: build tavro-drag-source first" >&2; exit 1; }
command -v convert >/dev/null || { echo "source-intake: ImageMagick is not installed" >&2; exit 1; }
command -v tesseract >/dev/null || { echo "source-intake: tesseract (with deu and eng) is not installed" >&2; exit 1; }
source "$here/scripts/node-env.sh"
exec bash "$here/scripts/with-desktop-session.sh" "$build" node "$here/bench/source_intake.mjs"
