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
  # One file at a time, each with a program of its own. A file that fails is run once more and
  # named as flaky when it then passes, so one crash of a web process under the software
  # renderer does not hide the rest; a file that fails twice fails the stage.
  flaky=()
  for file in "$0"/tests/e2e/*.test.mjs; do
    if ! timeout --kill-after=10 600 node --test --test-concurrency=1 --test-timeout=180000 "$file"; then
      echo "::: $(basename "$file") failed; running it once more"
      if timeout --kill-after=10 600 node --test --test-concurrency=1 --test-timeout=180000 "$file"; then
        flaky+=("$(basename "$file")")
      else
        status=1
      fi
    fi
  done
  [ "${#flaky[@]}" -eq 0 ] || echo "::: FLAKY (passed only when run again): ${flaky[*]}"
  exit "$status"
' "$here"
