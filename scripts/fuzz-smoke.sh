#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz, clang, AddressSanitizer + UBSan) in build-fuzz and
# runs each one briefly from an empty corpus: a smoke test that the targets build, start and
# survive a short fuzz, not a search. Fails on the first target that finds a crash.
#   bash scripts/fuzz-smoke.sh [SECONDS_PER_TARGET]   (default 30)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:-30}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_WERROR=ON -DVANTREL_TESTS=OFF -DVANTREL_FUZZ=ON >/dev/null
# Only the fuzz targets and what they link: not the windows, which no target reaches.
mapfile -t names < <(cmake --build "$dir" --target help |
  sed -n '/_autogen/!s/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p')
[ ${#names[@]} -gt 0 ] || { echo "fuzz-smoke: no fuzz targets in $dir" >&2; exit 1; }
cmake --build "$dir" --parallel "$(nproc)" --target "${names[@]}"
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "${names[@]}"; do
  target="$dir/tests/fuzz/$name"
  mkdir -p "$work/$name"
  echo "== $name: ${seconds} s =="
  # The log of a clean run is only its last lines; a crash shows all of it.
  if ! (cd "$work" && "$target" -max_total_time="$seconds" -print_final_stats=1 \
          "$work/$name" >"$work/$name.log" 2>&1); then
    cat "$work/$name.log"
    echo "fuzz-smoke: $name failed" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" || true
done
echo "fuzz-smoke: ${#names[@]} targets ran ${seconds} s each without a failure"
