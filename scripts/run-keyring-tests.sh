#!/usr/bin/env bash
# Runs the keychain tests against a real Secret Service without touching the user's keyrings:
# a private D-Bus session (dbus-run-session) with its own gnome-keyring-daemon, unlocked with an
# empty password, whose keyring files live in a temporary folder that is removed afterwards.
# Usage: scripts/run-keyring-tests.sh [build-dir]   (default: ./build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
tests="$build/tests/integration/keyring/keyring_tests"
[ -x "$tests" ] || { echo "missing $tests: build the project first" >&2; exit 1; }
for tool in dbus-run-session gnome-keyring-daemon gdbus secret-tool timeout; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"

cat >"$scratch/session.sh" <<'INNER'
set -uo pipefail
keyring_pid=""
stop_keyring() {
  if [ -n "$keyring_pid" ] && kill -0 "$keyring_pid" 2>/dev/null; then
    kill "$keyring_pid" 2>/dev/null
    wait "$keyring_pid" 2>/dev/null
  fi
}
trap stop_keyring EXIT

# An empty line is the empty password that creates and unlocks the "login" keyring.
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$SCRATCH/keyring.out" 2>"$SCRATCH/keyring.err" &
keyring_pid=$!

ready=0
for _ in $(seq 100); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null |
      grep -q true; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "gnome-keyring-daemon did not come up:" >&2
  cat "$SCRATCH/keyring.err" >&2
  exit 1
fi

export TAVRO_PRIVATE_KEYRING=1 TAVRO_KEYRING_REQUIRED=1
status=0
# Everything that needs an unlocked keyring first; then, alone, the test that locks it.
timeout 120 "$TESTS" --gtest_filter='-LockedSecretService.*' || status=1
TAVRO_KEYRING_MAY_LOCK=1 timeout 60 "$TESTS" --gtest_filter='LockedSecretService.*' || status=1
exit "$status"
INNER

# The private session: its own bus, home and keyring folder; bounded in time as a whole.
env -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL \
  HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" \
  SCRATCH="$scratch" TESTS="$tests" \
  timeout 300 dbus-run-session -- bash "$scratch/session.sh" 2> >(grep -v -E 'Failed to set fd limit|SystemPrompter|cannot open display|^$' >&2)
