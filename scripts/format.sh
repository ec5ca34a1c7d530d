#!/bin/sh
# The C++ files of src/, tests/ and bench/ against .clang-format.
#
#   scripts/format.sh check   lists the files whose form differs; fails when any does
#   scripts/format.sh write   rewrites them in place
#
# The tree is kept in the form clang-format 14 gives. Another major version
# formats some lines otherwise; there the check lists the files and passes,
# for a difference of the tool is no fault of the code.
set -eu
cd "$(dirname "$0")/.."
MODE=${1:-check}
FORMAT=${CLANG_FORMAT:-clang-format}
KEPT_IN=14
command -v "$FORMAT" >/dev/null || { echo "format: $FORMAT is not installed (make setup installs it)" >&2; exit 1; }
version=$("$FORMAT" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
files=$(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
case "$MODE" in
  write)
    # shellcheck disable=SC2086
    "$FORMAT" -i --style=file $files
    ;;
  check)
    differ=""
    for f in $files; do
      "$FORMAT" --style=file "$f" | cmp -s - "$f" || differ="$differ $f"
    done
    [ -z "$differ" ] && exit 0
    echo "Not in the form of .clang-format (make format rewrites them):"
    for f in $differ; do echo "  $f"; done
    if [ "$version" != "$KEPT_IN" ]; then
      echo "(clang-format $version here; the tree is kept in the form clang-format $KEPT_IN gives: not a failure)"
      exit 0
    fi
    exit 1
    ;;
  *) echo "usage: format.sh check|write" >&2; exit 2 ;;
esac
