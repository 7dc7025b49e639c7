#!/usr/bin/env bash
# Capture of a 1920 x 1080 window: helper start to the page's reply, beside ImageMagick's
# `import -window` and `xwd | convert` on the same window in the same run; then the idle CPU
# share of the window-drop thread. Runs its own Xvfb.
# Usage: bench/run-capture-bench.sh [build-dir]   (an optimised build: Release or RelWithDebInfo)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
bench="$build/bench/capture_bench"
[ -x "$bench" ] || { echo "missing $bench: build with benchmarks on" >&2; exit 1; }
for tool in Xvfb xdotool import convert xwd display; do
  command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, xdotool, imagemagick, x11-apps)" >&2; exit 1; }
done

work="$(mktemp -d)"
cleanup() {
  [ -n "${viewer:-}" ] && kill "$viewer" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 2000x1200x24 -nolisten tcp 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

# Screen-like content that does not compress to nothing.
convert -size 1920x1080 plasma:fractal -seed 7 "$work/content.png"
display -geometry 1920x1080+0+0 -title capture-bench "$work/content.png" &
viewer=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name capture-bench 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the test window did not appear" >&2; exit 1; }
sleep 0.5
runs=10

ms_of() {  # average wall time of a command in milliseconds over $runs runs
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo "scale=1; ($end - $start) / 1000000 / $runs" | bc
}

ours="$("$bench" capture "$window" "$runs")"
import_ms="$(ms_of import -window "$window" png:-)"
xwd_ms="$(ms_of sh -c "xwd -silent -id $window | convert xwd:- png:-")"
echo "capture of a 1920x1080 window, average of $runs runs:"
echo "  tavro-capture-helper (start to page reply): ${ours} ms"
echo "  import -window (ImageMagick):               ${import_ms} ms   ratio ours/import = $(echo "scale=2; $ours / $import_ms" | bc)"
echo "  xwd | convert:                              ${xwd_ms} ms   ratio ours/xwd = $(echo "scale=2; $ours / $xwd_ms" | bc)"
echo "window-drop thread, idle for 5 s (one window-list snapshot and pointer read per 100 ms):"
echo "  CPU of one core: $("$bench" drop-idle 5) %"
