#!/usr/bin/env bash
# Checks that every tracked C and C++ file is as clang-format would write it by
# .clang-format (made for clang-format 14, Debian 12's): lists each file that is
# not, with the number of places, and fails. It changes nothing; to rewrite a
# file: clang-format -i FILE. The tree has no vendored or generated sources; a
# folder of them would go into `excluded` below.
#   bash scripts/check-format.sh          CLANG_FORMAT=clang-format-14 to choose the binary
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found (Debian: clang-format; scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# Folders left out, as git pathspecs (for example ':(exclude)third_party/').
excluded=()
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' "${excluded[@]}")
if [ ${#files[@]} -eq 0 ]; then
  echo "no C or C++ files tracked here" >&2
  exit 2
fi

# Every place clang-format would change is a line "FILE:LINE:COLUMN: error: code
# should be clang-formatted" (--Werror makes the warning an error, and the exit
# status non-zero). One clang-format at a time: parallel ones mix their lines.
status=0
output=$(printf '%s\0' "${files[@]}" | xargs -0 "$clang_format" --dry-run --Werror 2>&1) || status=$?
report=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$output" | sort | uniq -c)

if [ -z "$report" ]; then
  if [ "$status" -ne 0 ]; then
    echo "$output" >&2
    echo "clang-format failed" >&2
    exit 2
  fi
  echo "clang-format: all ${#files[@]} files as .clang-format writes them"
  exit 0
fi
echo "$report"
count=$(wc -l <<<"$report")
places=$(awk '{ n += $1 } END { print n }' <<<"$report")
echo "clang-format would change $count of ${#files[@]} files ($places places); clang-format -i FILE rewrites one" >&2
exit 1
