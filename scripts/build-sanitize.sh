#!/usr/bin/env bash
# Builds one tree with Debian's clang under ASan and UBSan that serves both the native unit
# tests and the libFuzzer targets of tests/fuzz (no desktop program, pages or benchmarks).
#   scripts/build-sanitize.sh [build-dir]   (default: $TAVRO_SANITIZE_BUILD_DIR or build-sanitize/)
# TAVRO_JOBS sets the build's parallelism (default: the number of processors); TAVRO_UNITY=1
# compiles eight sources per compiler run (as CI does: quicker from scratch, slower to rebuild).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_SANITIZE_BUILD_DIR:-$here/build-sanitize}}"

# libstdc++ 12's <source_location> needs clang 15 or newer.
compiler=""
for version in 16 15; do
  if command -v "clang++-$version" >/dev/null; then compiler="$version"; break; fi
done
if [ -z "$compiler" ]; then
  echo "build-sanitize: no clang 15 or 16 found (scripts/install-deps.sh installs clang-16)" >&2
  exit 1
fi

# No build type: assertions stay on, and -O1 with line tables only keeps the build quick while
# the sanitizers' reports still name file and line.
CC="clang-$compiler" CXX="clang++-$compiler" cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DTAVRO_WERROR=ON -DTAVRO_FUZZ=ON -DTAVRO_GTK=OFF \
  -DTAVRO_BUILD_WEB=OFF -DTAVRO_TESTS=ON -DTAVRO_UNIT_TESTS=ON -DTAVRO_BENCHMARKS=OFF \
  -DCMAKE_UNITY_BUILD="$([ "${TAVRO_UNITY:-0}" = 1 ] && echo ON || echo OFF)" \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null || exit 1
cmake --build "$build" --parallel "${TAVRO_JOBS:-$(nproc)}"
