#!/bin/sh
# The libraries each given file loads, as ldd resolves them: WebKitGTK 4.1
# and libsoup 3 for the program and its web process extension, never the 4.0
# engine or libsoup 2, whose symbols clash with libsoup 3's and abort the
# process that loads both.
set -eu
[ $# -gt 0 ] || { echo "usage: check_libraries.sh FILE..."; exit 2; }
for f in "$@"; do
  [ -f "$f" ] || { echo "no such file: $f"; exit 1; }
  libs=$(ldd "$f") || { echo "ldd failed on $f"; exit 1; }
  for wanted in libwebkit2gtk-4.1.so libsoup-3.0.so; do
    echo "$libs" | grep -q "$wanted" || { echo "$f does not load $wanted"; exit 1; }
  done
  for unwanted in libsoup-2.4.so libwebkit2gtk-4.0.so libjavascriptcoregtk-4.0.so; do
    if echo "$libs" | grep -q "$unwanted"; then echo "$f loads $unwanted:"; echo "$libs" | grep "$unwanted"; exit 1; fi
  done
  if echo "$libs" | grep -q "not found"; then echo "$f misses libraries:"; echo "$libs" | grep "not found"; exit 1; fi
  echo "$f: WebKitGTK 4.1, libsoup 3"
done
