#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: native unit tests (plain and under
# ASan/UBSan), a few seconds of fuzzing per reader of outside input, the keychain integration
# tests against a real Secret Service, the front-end tests, and the end-to-end tests of the
# real program under Xvfb. Exits non-zero when any stage fails; every stage runs regardless, so
# one run shows all failures.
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
asan="${TAVRO_ASAN_BUILD_DIR:-$here/build-asan}"

native_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_WERROR=ON >/dev/null &&
    cmake --build "$build" --parallel "$jobs"
}
native_tests() { ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300; }
asan_build() {
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRO_WERROR=ON -DTAVRO_SANITIZE=ON \
    -DTAVRO_GTK=OFF -DTAVRO_BUILD_WEB=OFF -DTAVRO_BENCHMARKS=OFF >/dev/null &&
    cmake --build "$asan" --parallel "$jobs"
}
asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan" --output-on-failure --parallel "$jobs" --timeout 600
}
web_checks() {
  (cd web && npm run --silent format:check && npm run --silent lint && npm run --silent typecheck)
}
web_tests() { (cd web && npm test); }
web_browser_tests() { (cd web && npm run test:browser); }

stage "native build" native_build
stage "native unit tests" native_tests
stage "sanitizer build" asan_build
stage "native unit tests under ASan/UBSan" asan_tests
stage "fuzzing (a few seconds per target)" bash scripts/run-fuzz.sh "${TAVRO_FUZZ_SECONDS:-3}"
[ -x scripts/run-keyring-tests.sh ] && stage "keychain integration tests" bash scripts/run-keyring-tests.sh "$build"
stage "front-end format, lint and types" web_checks
stage "front-end unit tests" web_tests
stage "front-end browser tests" web_browser_tests
[ -x scripts/run-e2e.sh ] && stage "end-to-end tests" bash scripts/run-e2e.sh "$build"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed stages: ${failed[*]}"
  exit 1
fi
echo "All test stages passed."
