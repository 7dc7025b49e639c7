#!/usr/bin/env bash
# Installs every dependency, builds Tavro and starts tavro-desktop on the current display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
source "$here/scripts/node-env.sh"
bash "$here/scripts/build.sh" -DTAVRO_WERROR=OFF
exec "${TAVRO_BUILD_DIR:-$here/build}/src/tavro-desktop" "$@"
