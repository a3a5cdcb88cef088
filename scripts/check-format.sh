#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (clang-format 14, as
# Debian 12 ships it). Changes nothing; names the files that differ and fails if any does.
# To format them:  git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=clang-format
command -v clang-format-14 >/dev/null && format=clang-format-14
tracked_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h'
  else # a source tree without its history: every C++ file outside the build folders
    find src tests bench demo -name '*.cpp' -print0 -o -name '*.h' -print0
  fi
}
if report=$(tracked_sources | xargs -0 "$format" --dry-run -Werror 2>&1); then
  echo "check-format: every file is formatted"
  exit 0
fi
# The first places in full, then only the names: a whole unformatted tree would bury the log.
printf '%s\n' "$report" | sed -n '1,40p'
files=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
echo "check-format: $(printf '%s\n' "$files" | grep -c .) files differ from .clang-format:" >&2
printf '  %s\n' $files >&2
exit 1
