#!/usr/bin/env bash
# Runs one command in a throw-away desktop session for the real program: a private D-Bus
# session bus, an X server (Xvfb) on a free display, a fresh HOME, and WebKitWebDriver on a free
# loopback port. Every process it starts is ended afterwards, also on failure or interruption.
#
# Usage: scripts/with-desktop-session.sh BUILD_DIR COMMAND [ARG...]
# The command sees DISPLAY, TAVRO_WEBDRIVER_URL, TAVRO_DESKTOP_BINARY and TAVRO_BUILD_DIR.
# TAVRO_SESSION_TIMEOUT bounds the command (seconds, default 900).
# TAVRO_E2E_LOGS names a folder that keeps the session's logs when the command fails
# (TAVRO_SESSION_NAME names them).
# TAVRO_WINDOW_MANAGER=none leaves the session without a window manager; by default openbox
# (an EWMH window manager) runs when it is installed.
# Needs: xvfb, dbus, webkit2gtk-driver, nodejs; openbox, xdotool, wmctrl and imagemagick for the
# window tests.
set -euo pipefail
[ "$#" -ge 2 ] || { echo "usage: $0 BUILD_DIR COMMAND [ARG...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift

# A network of its own where user namespaces are allowed: the program's fixed loopback
# addresses (the local AI server's port, for one) never meet another session's or a real
# service's. HOME and the user id stay as they are. TAVRO_NET_NAMESPACE=off, or a host that
# forbids user namespaces (many containers), keeps the shared network.
if [ -z "${TAVRO_IN_NET_NAMESPACE:-}" ] && [ "${TAVRO_NET_NAMESPACE:-auto}" != off ] &&
  command -v unshare >/dev/null && command -v ip >/dev/null &&
  unshare --user --map-current-user --net true 2>/dev/null; then
  exec env TAVRO_IN_NET_NAMESPACE=1 unshare --user --map-current-user --net \
    bash "${BASH_SOURCE[0]}" "$build" "$@"
fi
if [ -n "${TAVRO_IN_NET_NAMESPACE:-}" ] && [ -z "${TAVRO_NET_NAMESPACE_UP:-}" ]; then
  export TAVRO_NET_NAMESPACE_UP=1
  ip link set lo up
  # A default route makes the web views' network monitor report "online", as on a student's
  # desktop; every address but loopback's is refused at once rather than left to time out.
  for family in -4 -6; do ip "$family" route add default dev lo; done
  ip -4 route add prohibit 0.0.0.0/1
  ip -4 route add prohibit 128.0.0.0/1
  ip -6 route add prohibit ::/1
  ip -6 route add prohibit 8000::/1
fi

# Everything below runs inside a private D-Bus session bus, which ends with it.
if [ -z "${TAVRO_IN_DESKTOP_BUS:-}" ]; then
  limit="${TAVRO_SESSION_TIMEOUT:-900}"
  exec env TAVRO_IN_DESKTOP_BUS=1 timeout --kill-after=10 "$((limit + 60))" \
    dbus-run-session -- bash "${BASH_SOURCE[0]}" "$build" "$@"
fi

for tool in Xvfb WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "desktop session: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-desktop-session.XXXXXX")"
groups=()  # process groups started here
cleanup() {
  local status=$?
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  # Up to 5 s for them to end on their own, then they are killed.
  for _ in $(seq 50); do
    local alive=0
    for group in "${groups[@]}"; do kill -0 -- "-$group" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for group in "${groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A home of its own: the program and the web views write nothing into the real one.
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export NO_AT_BRIDGE=1

# An unlocked Secret Service of its own (empty password, keyrings in the fresh HOME), so the
# program can keep its keys as on a desktop where the user is logged in.
if command -v gnome-keyring-daemon >/dev/null && command -v gdbus >/dev/null; then
  printf '\n' | setsid gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$work/keyring.log" 2>&1 &
  groups+=("$!")
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null |
      grep -q true && break
    sleep 0.1
  done
fi

# Xvfb picks a free display number itself and writes it to the given descriptor once it listens.
# In a network of its own it cannot see the other sessions' displays (their sockets are in
# theirs), and two servers of one number would share their files in /tmp: there a number is
# claimed machine-wide by a lock held for as long as this session lasts.
display=()
if [ -n "${TAVRO_IN_NET_NAMESPACE:-}" ]; then
  for number in $(seq 200 999); do
    [ -e "/tmp/.X$number-lock" ] && continue
    exec {display_lock}>"/tmp/.tavro-display-$number.lock"
    if flock -n "$display_lock"; then
      display=(":$number")
      break
    fi
    exec {display_lock}>&-
  done
fi
# -noreset: a program restarted within a test must not meet the server resetting after the last
# client left. -r: no key repeat, so a typed key whose release comes late on a busy machine is
# not taken as a key held down (one letter becomes several).
setsid Xvfb "${display[@]}" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
groups+=("$!")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "desktop session: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# A window manager, as on a student's desktop: stacking of windows kept above, close requests.
if [ "${TAVRO_WINDOW_MANAGER:-openbox}" = openbox ] && command -v openbox >/dev/null; then
  setsid openbox --sm-disable >"$work/openbox.log" 2>&1 &
  groups+=("$!")
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  export TAVRO_WINDOW_MANAGER=openbox
else
  export TAVRO_WINDOW_MANAGER=none
fi

port="$(node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close();});")"
setsid WebKitWebDriver --host=127.0.0.1 --port="$port" >"$work/webdriver.log" 2>&1 &
groups+=("$!")

export TAVRO_BUILD_DIR="$build"
export TAVRO_DESKTOP_BINARY="$build/src/tavro-desktop"
export TAVRO_WEBDRIVER_URL="http://127.0.0.1:$port"

status=0
timeout --kill-after=10 "${TAVRO_SESSION_TIMEOUT:-900}" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- WebKitWebDriver log (last lines)" >&2
  tail -n 40 "$work/webdriver.log" >&2 || true
  if [ -n "${TAVRO_E2E_LOGS:-}" ]; then
    kept="$TAVRO_E2E_LOGS/${TAVRO_SESSION_NAME:-session}-$(date +%H%M%S)-$$"
    mkdir -p "$kept" && cp "$work"/*.log "$kept"/ && echo "--- session logs kept in $kept" >&2
  fi
fi
exit "$status"
