#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds the tests (warnings are errors) and
# runs them. With --sanitize the tree is built with AddressSanitizer and UBSan instead.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
dir="$root/build-tests"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_WERROR=ON -DVANTREL_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  options=(-DCMAKE_BUILD_TYPE=Debug -DVANTREL_WERROR=ON -DVANTREL_TESTS=ON -DVANTREL_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
build_tree "$dir" "${options[@]}"
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
