#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz, clang, AddressSanitizer + UBSan) in build-fuzz and
# runs each one briefly from an empty corpus: a smoke test that the targets build, start and
# survive a short fuzz, not a search. Fails if any target finds a crash.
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

# One target from an empty corpus; its log goes to $work/NAME.log.
fuzz_one() {
  local name=$1
  mkdir -p "$work/$name"
  (cd "$work" && "$dir/tests/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
     "$work/$name" >"$work/$name.log" 2>&1)
}

# The targets run side by side, one per processor, so the smoke takes about
# seconds x targets / processors.
echo "fuzz-smoke: ${#names[@]} targets, ${seconds} s each, $(nproc) at a time"
declare -A pids
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
    wait -n || true
  done
  fuzz_one "$name" &
  pids[$name]=$!
done
failed=()
for name in "${names[@]}"; do
  if wait "${pids[$name]}"; then
    echo "== $name: $(grep -E '^Done ' "$work/$name.log" || echo done)"
  else
    failed+=("$name")
  fi
done
# A clean run shows one line; a failed one its whole log.
for name in "${failed[@]}"; do
  echo "== $name FAILED =="
  cat "$work/$name.log"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz-smoke: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz-smoke: ${#names[@]} targets ran ${seconds} s each without a failure"
