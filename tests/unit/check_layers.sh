#!/bin/sh
# The source folders are layers, each including only the ones below it:
# desktop, then the web process extension, then settings and web, then sites,
# then ui, then app. Fails naming every
# include that reaches up or sideways.
set -eu
SRC="$1"
rank() {
  case "$1" in
    desktop) echo 10 ;; webext) echo 15 ;; settings|web) echo 20 ;; sites) echo 30 ;; ui) echo 40 ;; app) echo 50 ;; *) echo 0 ;;
  esac
}
status=0
for file in $(find "$SRC" -mindepth 2 -name '*.h' -o -mindepth 2 -name '*.cpp'); do
  folder=$(basename "$(dirname "$file")")
  own=$(rank "$folder")
  for included in $(sed -n 's/^#include "\([a-z]*\)\/.*"/\1/p' "$file" | sort -u); do
    [ "$included" = "$folder" ] && continue
    if [ "$(rank "$included")" -ge "$own" ]; then
      echo "$file includes $included/, which is not below $folder/"
      status=1
    fi
  done
done
exit $status
