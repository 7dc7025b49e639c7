#!/usr/bin/env bash
# CPU use of the bar's hover thread over 10 s with the pointer idle, in per cent of one core,
# beside a floor program that reads the pointer as often (xdotool getmouselocation every 30 ms,
# one process per read). The whole program's figure adds the main thread's answers to the
# thread's questions and the idle pages. Not part of the test run.
# Usage: bench/hover-idle.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "hover-idle: build tavro-desktop first" >&2; exit 1; }
exec bash "$here/scripts/with-desktop-session.sh" "$build" bash -c '
  set -euo pipefail
  seconds=10
  ticks=$(getconf CLK_TCK)
  "$TAVRO_DESKTOP_BINARY" --autostart >/dev/null 2>&1 &
  app=$!
  sleep 4
  thread=""
  for task in /proc/$app/task/*; do
    if [ "$(cat "$task/comm" 2>/dev/null)" = "tavro-widget-ho" ]; then thread="$task"; fi
  done
  [ -n "$thread" ] || { echo "hover thread not found" >&2; kill $app; exit 1; }
  cpu() { awk "{ print \$14 + \$15 }" "$1/stat"; }
  before=$(cpu "$thread")
  process_before=$(cpu "/proc/$app")
  sleep "$seconds"
  after=$(cpu "$thread")
  process_after=$(cpu "/proc/$app")
  kill $app
  hover=$(awk -v t="$((after - before))" -v hz="$ticks" -v s="$seconds" "BEGIN { printf \"%.2f\", 100 * t / hz / s }")

  start=$(awk "{ print \$14 + \$15 + \$16 + \$17 }" /proc/$$/stat)
  end_at=$((SECONDS + seconds))
  while [ $SECONDS -lt $end_at ]; do xdotool getmouselocation >/dev/null; sleep 0.03; done
  stop=$(awk "{ print \$14 + \$15 + \$16 + \$17 }" /proc/$$/stat)
  floor=$(awk -v t="$((stop - start))" -v hz="$ticks" -v s="$seconds" "BEGIN { printf \"%.2f\", 100 * t / hz / s }")
  whole=$(awk -v t="$((process_after - process_before))" -v hz="$ticks" -v s="$seconds" "BEGIN { printf \"%.2f\", 100 * t / hz / s }")
  echo "hover thread, pointer idle: ${hover} % of one core (whole program: ${whole} %)"
  echo "floor (xdotool getmouselocation every 30 ms): ${floor} % of one core"
  awk -v a="$hover" -v b="$floor" "BEGIN { if (b > 0) printf \"ratio hover/floor: %.2f\n\", a / b }"
'
