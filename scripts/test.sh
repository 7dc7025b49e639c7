#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native unit tests under ASan/UBSan
# and a few seconds of fuzzing per reader of outside input (one clang build serves both), the
# X11 platform tests, the keychain integration tests against a real Secret Service, the
# front-end tests, and the end-to-end tests of the real program under Xvfb. Exits non-zero
# when any stage fails; every stage runs regardless, so one run shows all failures.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh || { echo "dependency installation failed"; exit 1; }
source scripts/node-env.sh

failed=()
stage() {
  local name="$1"; shift
  echo "::: $name"
  local start=$SECONDS
  if "$@"; then
    echo "::: $name passed ($((SECONDS - start)) s)"
  else
    echo "::: $name FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

jobs="$(nproc)"
build="${TAVRO_BUILD_DIR:-$here/build}"
sanitize="${TAVRO_SANITIZE_BUILD_DIR:-$here/build-sanitize}"

# Both native trees compile as unity builds (eight sources per compiler run), which roughly
# thirds the compile time: the headers and the templates they instantiate are handled once per
# batch. Names at file scope (anonymous namespaces included) must therefore differ between the
# sources of one folder.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

# The program for the end-to-end tests, with the test programs that need the desktop; the unit
# test programs are built and run in the sanitizer build only. Optimised as released, with line
# tables only: enough for a backtrace, a third less compile time than full debug information.
native_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    "${unity[@]}" -DTAVRO_UNIT_TESTS=OFF -DTAVRO_BENCHMARKS=OFF >/dev/null &&
    cmake --build "$build" --parallel "$jobs"
}
x11_tests() { ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300; }
sanitize_build() { TAVRO_JOBS="$jobs" TAVRO_UNITY=1 bash scripts/build-sanitize.sh "$sanitize"; }
# Each test is its own process and many of them wait (servers, pipes, X), so two per processor
# keep the processors busy; the tests that grab the pointer or keyboard hold a resource lock.
sanitize_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$sanitize" --output-on-failure --parallel "$((jobs * 2))" --timeout 600
}
web_checks() {
  (cd web && npm run --silent format:check && npm run --silent lint && npm run --silent typecheck)
}
web_tests() { (cd web && npm test); }
web_browser_tests() { (cd web && npm run test:browser); }

# The checks that need no desktop run beside the desktop's own tests, at the lowest priority.
# The end-to-end files spend most of their time waiting on the program under test (starts, ends,
# the bounds and timers they check, recognition in the page's worker), so on a two-core machine
# these checks fill the processor time those files leave and barely delay them. Their output is
# kept and shown once both halves are done.
checks_log="$(mktemp)"
checks_failed="$(mktemp)"
flaky_list="$(mktemp)"
checks_pid=""
cleanup() {
  [ -z "$checks_pid" ] || kill -- -"$checks_pid" 2>/dev/null
  rm -f "$checks_log" "$checks_failed" "$flaky_list"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
checks() {
  renice -n 19 -p "$BASHPID" >/dev/null
  failed=()
  stage "sanitizer build (clang, ASan/UBSan)" sanitize_build
  stage "native unit tests under ASan/UBSan" sanitize_tests
  stage "fuzzing (a few seconds per target)" \
    env TAVRO_SANITIZE_BUILD_DIR="$sanitize" TAVRO_JOBS="$jobs" TAVRO_UNITY=1 \
    bash scripts/run-fuzz.sh "${TAVRO_FUZZ_SECONDS:-3}"
  stage "front-end format, lint and types" web_checks
  stage "front-end unit tests" web_tests
  [ "${#failed[@]}" -eq 0 ] || printf '%s\n' "${failed[@]}" >"$checks_failed"
}

# Its own process group, so that an interrupted run ends it with everything it started.
set -m
checks </dev/null >"$checks_log" 2>&1 &
checks_pid=$!
set +m
echo "::: the sanitizer build, native unit tests, fuzzing and front-end checks run beside the rest"
stage "native build" native_build
stage "X11 platform tests" x11_tests
[ -x scripts/run-keyring-tests.sh ] && stage "keychain integration tests" bash scripts/run-keyring-tests.sh "$build"
# A file that passed only when run again does not fail the stage, but is named at the end: a
# test that needs a second run is a fault to mend.
[ -x scripts/run-e2e.sh ] &&
  stage "end-to-end tests" env TAVRO_E2E_FLAKY_LIST="$flaky_list" bash scripts/run-e2e.sh "$build"
stage "front-end browser tests" web_browser_tests

wait "$checks_pid"
checks_pid=""
echo "::: the checks that ran beside the rest:"
cat "$checks_log"
mapfile -t -O "${#failed[@]}" failed <"$checks_failed"

[ ! -s "$flaky_list" ] ||
  echo "FLAKY end-to-end files (passed only when run again): $(paste -sd ' ' "$flaky_list")"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed stages: ${failed[*]}"
  exit 1
fi
echo "All test stages passed."
