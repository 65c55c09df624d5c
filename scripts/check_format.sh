#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it with the committed style.
# Usage: scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
if ! clang-format-14 --dry-run --Werror "${files[@]}" 2>/tmp/qm-format.$$; then
  grep -E '^[^ ].*(error|warning):' /tmp/qm-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/qm-format.$$
  echo "format check failed: run scripts/check_format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/qm-format.$$
echo "format check: ${#files[@]} files formatted"
