#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Vantrel and starts it.
# Extra arguments go to the program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_tree "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF
exec "$root/build/src/vantrel" "$@"
