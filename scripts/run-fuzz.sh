#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with Debian's clang under ASan and UBSan (in the
# sanitizer build that also carries the unit tests, scripts/build-sanitize.sh) and runs each
# one, seeded with tests/fuzz/seeds/<name>/ and the corpus earlier runs kept.
#   scripts/run-fuzz.sh [seconds per target] [name ...]     (default: 3 seconds, every target)
# Exits non-zero when a target finds an input that breaks it; the input is saved under
# <build>/fuzz-findings/ and the command to replay it is printed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-3}"
shift || true
build="${TAVRO_SANITIZE_BUILD_DIR:-$here/build-sanitize}"

bash "$here/scripts/build-sanitize.sh" "$build" || exit 1

names=("$@")
if [ "${#names[@]}" -eq 0 ]; then
  for source in "$here"/tests/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    names+=("$name")
  done
fi

mkdir -p "$build/fuzz-findings"
# Fuzz one target; its log and, on failure, the breaking input stay under fuzz-findings/.
fuzz_one() {
  local name="$1" corpus="$build/fuzz-corpus/$1" log="$build/fuzz-findings/$1.log"
  mkdir -p "$corpus"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-" \
    "$corpus" "$here/tests/fuzz/seeds/$name" >"$log" 2>&1; then
    echo "fuzzed $name for $seconds s: $(grep -E "^stat::number_of_executed_units" "$log")"
  else
    tail -n 40 "$log"
    echo "run-fuzz: $name found a failing input; replay: $build/tests/fuzz/${name}_fuzz <input>"
    : >"$build/fuzz-findings/$name.failed"
  fi
}

# One target per processor at a time: each runs a fixed time, so this divides the stage's time.
rm -f "$build"/fuzz-findings/*.failed
parallel="${TAVRO_JOBS:-$(nproc)}"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
  fuzz_one "$name" &
done
wait

failed=()
for name in "${names[@]}"; do
  [ -e "$build/fuzz-findings/$name.failed" ] && failed+=("$name")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "run-fuzz: failing targets: ${failed[*]}"
  exit 1
fi
