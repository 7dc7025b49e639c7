#!/usr/bin/env bash
# End-to-end tests of the real program in throw-away desktop sessions (Xvfb, D-Bus, keyring,
# WebKitWebDriver): the GTK platform tests with real web views, then the WebDriver tests of
# tests/e2e/*.test.mjs against tavro-desktop.
#
# Every test file gets a session of its own: a fresh HOME, keychain, X server (pointer, windows)
# and, where allowed, network, so no file sees what an earlier one left behind.
#
# Usage: scripts/run-e2e.sh [build-dir] [test-file...]
#   (default: $TAVRO_BUILD_DIR or build/, all of tests/e2e; needs TAVRO_GTK=ON)
# TAVRO_E2E_LOGS names a folder that keeps the session logs of a file that failed.
# TAVRO_E2E_FLAKY_LIST names a file to which the names of files that passed only when run again
# are added, one a line (scripts/test.sh names them in its summary).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
shift || true
files=("$@")
[ "${#files[@]}" -gt 0 ] || files=("$here"/tests/e2e/*.test.mjs)

for needed in "$build/src/tavro-desktop" "$build/tests/e2e/gtk_platform_tests"; do
  [ -x "$needed" ] || { echo "run-e2e: missing $needed (build with -DTAVRO_GTK=ON)" >&2; exit 1; }
done

session() {
  bash "$here/scripts/with-desktop-session.sh" "$build" "$@"
}

status=0
if [ "$#" -eq 0 ]; then
  echo "::: GTK platform with real web views"
  TAVRO_SESSION_TIMEOUT=300 session "$build/tests/e2e/gtk_platform_tests" || status=1
fi

echo "::: tavro-desktop through WebKitWebDriver"
# A file that fails is run once more and named as flaky when it then passes, so that one
# failure does not hide the rest; a file that fails twice fails the stage. The bound only stops
# a hung file: the bound covers a whole file, and on a loaded two-core machine a file of several
# restarts or LibreOffice read-backs takes minutes (the longest, six minutes beside the
# low-priority checks of scripts/test.sh).
flaky=()
failed=()
# A file whose first line is "// e2e: shared network" runs in the machine's own network, where
# other users share its abstract socket names.
run_file() {
  local network="${TAVRO_NET_NAMESPACE:-auto}"
  [ "$(head -n 1 "$1")" = "// e2e: shared network" ] && network=off
  TAVRO_NET_NAMESPACE="$network" TAVRO_SESSION_TIMEOUT=780 \
    TAVRO_SESSION_NAME="$(basename "$1" .test.mjs)" \
    session node --test --test-concurrency=1 --test-timeout=600000 "$1"
}
started=$SECONDS
for file in "${files[@]}"; do
  if ! run_file "$file"; then
    echo "::: $(basename "$file") failed; running it once more"
    if run_file "$file"; then
      flaky+=("$(basename "$file")")
    else
      failed+=("$(basename "$file")")
      status=1
    fi
  fi
done
echo "::: WebDriver files took $((SECONDS - started)) s"
if [ "${#flaky[@]}" -gt 0 ]; then
  echo "::: FLAKY (passed only when run again): ${flaky[*]}"
  [ -z "${TAVRO_E2E_FLAKY_LIST:-}" ] || printf '%s\n' "${flaky[@]}" >>"$TAVRO_E2E_FLAKY_LIST"
fi
[ "${#failed[@]}" -eq 0 ] || echo "::: FAILED: ${failed[*]}"
exit "$status"
