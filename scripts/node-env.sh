# Sourced by the scripts that build or test: puts the project's own Node.js first on the PATH
# when install-deps.sh fetched one (the system's was older than 20). Otherwise changes nothing.
tavro_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.cache/node/bin"
if [ -x "$tavro_node_bin/node" ]; then
  case ":$PATH:" in
    *":$tavro_node_bin:"*) ;;
    *) PATH="$tavro_node_bin:$PATH"; export PATH ;;
  esac
fi
unset tavro_node_bin
