# Shared by run.sh and test.sh: install the packages, then configure and build one tree.
#   build_tree DIR [cmake options...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

install_packages() {
  if [ "$(id -u)" -eq 0 ]; then
    bash "$here/install-deps.sh"
  else
    sudo bash "$here/install-deps.sh"
  fi
}

build_tree() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
