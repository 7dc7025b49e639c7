#!/usr/bin/env bash
# CPU use of the whole program while the bar sits idle (shown at login, pointer away, the
# island collapsed) for 10 s, beside the WebKitGTK floor program (bench/floor) idle for 10 s in
# the same session, as per cent of one core and their ratio. Both include their web processes.
# Not part of the test run.
# Usage: bench/bar-idle.sh [build-dir]   (targets tavro-desktop and tavro_floor)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
floor_binary="${TAVRO_FLOOR_BINARY:-$build/bench/tavro_floor}"
[ -x "$build/src/tavro-desktop" ] || { echo "bar-idle: build tavro-desktop first" >&2; exit 1; }
[ -x "$floor_binary" ] || { echo "bar-idle: build the floor first (target tavro_floor)" >&2; exit 1; }
export TAVRO_FLOOR_BINARY="$floor_binary"
exec bash "$here/scripts/with-desktop-session.sh" "$build" bash -c '
  set -euo pipefail
  seconds=10
  ticks=$(getconf CLK_TCK)
  split="$(mktemp)"
  trap "rm -f \"$split\"" EXIT
  # CPU ticks of each process in the group of the program (its web and network processes too), one
  # line per process: pid, name, ticks.
  group_ticks() {
    local pid
    for pid in $(pgrep -g "$(ps -o pgid= -p "$1" | tr -d " ")" 2>/dev/null || echo "$1"); do
      awk -v pid="$pid" "{ print pid, \$2, \$14 + \$15 }" "/proc/$pid/stat" 2>/dev/null || true
    done
  }
  measure() {
    setsid "$@" >/dev/null 2>&1 &
    local app=$!
    sleep 6
    xdotool mousemove 640 900
    sleep 1
    local before after
    before=$(group_ticks "$app")
    sleep "$seconds"
    after=$(group_ticks "$app")
    kill -- -"$app" 2>/dev/null || kill "$app"
    wait "$app" 2>/dev/null || true
    # Per process (one started meanwhile counts from zero), then the whole group.
    awk -v hz="$ticks" -v s="$seconds" -v out="$split" "
      NR == FNR { start[\$1] = \$3; next }
      { used = \$3 - start[\$1]; total += used
        printf \"  %-20s %6.2f %%\\n\", \$2 \" \" \$1, 100 * used / hz / s > out }
      END { printf \"%.2f\", 100 * total / hz / s }
    " <(echo "$before") <(echo "$after")
  }
  bar=$(measure "$TAVRO_DESKTOP_BINARY" --autostart)
  echo "tavro-desktop, bar idle for ${seconds} s: ${bar} % of one core"
  cat "$split"
  floor=$(measure "$TAVRO_FLOOR_BINARY")
  echo "floor (WebKitGTK, two tiny pages) idle for ${seconds} s: ${floor} % of one core"
  cat "$split"
  awk -v a="$bar" -v b="$floor" "BEGIN { if (b > 0) printf \"ratio bar/floor: %.2f\n\", a / b; else print \"ratio bar/floor: floor used no measurable CPU\" }"
'
