#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from the repository's
# .clang-format; names each such file. `tools/check_format.sh --fix` formats
# them in place.
set -uo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format) || { echo "check_format: clang-format is missing"; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  "$fmt" -i "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! "$fmt" --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "check_format: $f differs from .clang-format"; bad=$((bad + 1))
  fi
done
[ $bad = 0 ] && echo "check_format: ${#files[@]} files formatted" || echo "check_format: $bad file(s) to format (tools/check_format.sh --fix)"
[ $bad = 0 ]
