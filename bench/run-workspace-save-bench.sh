#!/usr/bin/env bash
# Prints the 25 MB save_workspace benchmark beside OpenSSL's own AES-256-GCM speed on this
# machine. Usage: bench/run-workspace-save-bench.sh [build-dir]   (an optimised build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
bench="$build/bench/workspace_save_bench"
[ -x "$bench" ] || { echo "missing $bench: build with benchmarks on" >&2; exit 1; }

echo "== OpenSSL AES-256-GCM on this machine (16 KiB blocks, in 1000s of bytes per second)"
timeout 120 openssl speed -evp aes-256-gcm -bytes 16384 -seconds 2 2>/dev/null | tail -2
echo
echo "== save_workspace of a 25 MB draft from the page's message to disk, and its steps"
timeout 600 "$bench" --benchmark_counters_tabular=true
