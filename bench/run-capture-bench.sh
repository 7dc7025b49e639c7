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
for tool in Xvfb xdotool xprop import convert xwd display; do
  command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, xdotool, imagemagick, x11-apps, x11-utils)" >&2; exit 1; }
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
  awk -v t="$((end - start))" -v n="$runs" 'BEGIN { printf "%.1f", t / 1e6 / n }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

ours="$("$bench" capture "$window" "$runs")"
import_ms="$(ms_of import -window "$window" png:-)"
xwd_ms="$(ms_of sh -c "xwd -silent -id $window | convert xwd:- png:-")"
echo "capture of a 1920x1080 window, average of $runs runs:"
echo "  tavro-capture-helper (start to page reply): ${ours} ms"
echo "  import -window (ImageMagick):               ${import_ms} ms   ratio ours/import = $(ratio "$ours" "$import_ms")"
echo "  xwd | convert:                              ${xwd_ms} ms   ratio ours/xwd = $(ratio "$ours" "$xwd_ms")"

# Idle: the thread reads the pointer and the window list every 100 ms. The floor asks the same
# two questions as often with xdotool and xprop (one process each per read).
seconds=5
drop="$("$bench" drop-idle "$seconds")"
ticks=$(getconf CLK_TCK)
cpu_of_shell() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$$/stat"; }
before=$(cpu_of_shell)
end_at=$((SECONDS + seconds))
while [ $SECONDS -lt $end_at ]; do
  xdotool getmouselocation >/dev/null
  xprop -root _NET_CLIENT_LIST_STACKING >/dev/null 2>&1 || true
  sleep 0.1
done
floor=$(awk -v t="$(($(cpu_of_shell) - before))" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "window-drop thread, idle for ${seconds} s (pointer and window list every 100 ms):"
echo "  tavro-window-drop:                          ${drop} % of one core"
echo "  floor (xdotool + xprop every 100 ms):       ${floor} % of one core   ratio = $(ratio "$drop" "$floor")"
