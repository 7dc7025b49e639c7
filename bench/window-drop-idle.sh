#!/usr/bin/env bash
# CPU use of the window-drop thread and of the X server over 20 s with the button up, with 3
# and with 28 other programs' windows open, in per cent of one core. At rest the thread should
# cost the same whatever the number of windows. Not part of the test run.
# Usage: bench/window-drop-idle.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${TAVRO_BUILD_DIR:-$here/build}}"
[ -x "$build/src/tavro-desktop" ] || { echo "window-drop-idle: build tavro-desktop first" >&2; exit 1; }
exec bash "$here/scripts/with-desktop-session.sh" "$build" bash -c '
  set -euo pipefail
  seconds=20
  ticks=$(getconf CLK_TCK)
  # The session script started the X server beside this command (run under timeout).
  session=$(ps -o ppid= -p "$PPID" | tr -d " ")
  server=$(pgrep -P "$session" -x Xvfb | head -1 || true)
  [ -n "$server" ] || { echo "X server not found" >&2; exit 1; }
  cpu() { awk "{ print \$14 + \$15 }" "$1/stat"; }
  percent() { awk -v t="$1" -v hz="$ticks" -v s="$seconds" "BEGIN { printf \"%.2f\", 100 * t / hz / s }"; }
  windows=()
  open_windows() {
    while [ ${#windows[@]} -lt "$1" ]; do
      xlogo -geometry 160x120+$((40 * ${#windows[@]}))+$((20 * ${#windows[@]})) >/dev/null 2>&1 &
      windows+=($!)
    done
  }
  "$TAVRO_DESKTOP_BINARY" --autostart >/dev/null 2>&1 &
  app=$!
  for count in 3 28; do
    open_windows "$count"
    thread=""
    for _ in $(seq 120); do
      for task in /proc/$app/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = "tavro-window-dr" ]; then thread="$task"; fi
      done
      [ -n "$thread" ] && break
      sleep 0.5
    done
    sleep 5  # the windows settle
    [ -n "$thread" ] || { echo "window-drop thread not found" >&2; kill $app "${windows[@]}"; exit 1; }
    before=$(cpu "$thread"); server_before=$(cpu "/proc/$server")
    sleep "$seconds"
    after=$(cpu "$thread"); server_after=$(cpu "/proc/$server")
    echo "$count windows: window-drop thread $(percent $((after - before))) %, X server $(percent $((server_after - server_before))) % of one core"
  done
  kill $app "${windows[@]}"
'
