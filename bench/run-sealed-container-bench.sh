#!/usr/bin/env bash
# Prints the sealed-container benchmark beside OpenSSL's own AES-256-GCM speed on this machine.
# Usage: bench/run-sealed-container-bench.sh [build-dir]   (an optimised build: Release or RelWithDebInfo)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
bench="$build/bench/sealed_container_bench"
[ -x "$bench" ] || { echo "missing $bench: build with benchmarks on" >&2; exit 1; }

echo "== OpenSSL AES-256-GCM on this machine (16 KiB blocks, in 1000s of bytes per second)"
timeout 120 openssl speed -evp aes-256-gcm -bytes 16384 -seconds 2 2>/dev/null | tail -2
echo
echo "== seal and open of a 64 MiB draft"
timeout 300 "$bench" --benchmark_counters_tabular=true
