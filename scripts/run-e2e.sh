#!/usr/bin/env bash
# End-to-end tests of the real program in a throw-away desktop session (Xvfb, D-Bus,
# WebKitWebDriver): the GTK platform tests with real web views, then the WebDriver tests of
# tests/e2e/*.test.mjs against tavro-desktop.
#
# Usage: scripts/run-e2e.sh [build-dir]   (default: $TAVRO_BUILD_DIR or build/; needs TAVRO_GTK=ON)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"

for needed in "$build/src/tavro-desktop" "$build/tests/e2e/gtk_platform_tests"; do
  [ -x "$needed" ] || { echo "run-e2e: missing $needed (build with -DTAVRO_GTK=ON)" >&2; exit 1; }
done

# The bounds only stop a hung run: on a loaded two-core machine the whole suite takes a while.
export TAVRO_SESSION_TIMEOUT="${TAVRO_SESSION_TIMEOUT:-1800}"
exec bash "$here/scripts/with-desktop-session.sh" "$build" bash -c '
  status=0
  echo "::: GTK platform with real web views"
  timeout --kill-after=10 300 "$TAVRO_BUILD_DIR/tests/e2e/gtk_platform_tests" || status=1
  echo "::: tavro-desktop through WebKitWebDriver"
  timeout --kill-after=10 1500 node --test --test-concurrency=1 --test-timeout=180000 \
    "$0"/tests/e2e/*.test.mjs || status=1
  exit "$status"
' "$here"
