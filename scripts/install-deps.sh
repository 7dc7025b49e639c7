#!/usr/bin/env bash
# Installs every build and test dependency from Debian packages and npm. Safe to re-run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  build-essential cmake ninja-build pkg-config g++ clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsimdjson-dev libasio-dev libssl-dev libsodium-dev libcurl4-openssl-dev
  libarchive-dev libpng-dev libbrotli-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libsecret-1-dev libsecret-tools gnome-keyring
  libayatana-appindicator3-dev libkeybinder-3.0-dev libx11-dev libxtst-dev
  libxres-dev libxcomposite-dev libutf8proc-dev xdotool x11-apps imagemagick bc
  xvfb xauth dbus dbus-x11 at-spi2-core fonts-dejavu-core
  chromium nodejs npm python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from outside Debian's packages on a developer machine; keep it when it works.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front-end toolchain needs Node.js 20 or newer (Debian 12's own nodejs is 18).
node_major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is required for the front end (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi

if [ -f "$here/web/package-lock.json" ]; then
  (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
