#!/bin/sh
# `make install` into a staging folder: every file in its place, the desktop
# entry and the AppStream metainfo valid by the desktop's own validators.
set -eu
BUILD="$1"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr/local >/dev/null
P="$STAGE/usr/local"
for f in bin/tabcarousel share/applications/tabcarousel.desktop share/metainfo/tabcarousel.metainfo.xml \
         share/icons/hicolor/scalable/apps/tabcarousel.svg; do
  [ -e "$P/$f" ] || { echo "not installed: $f"; exit 1; }
done
for size in 16 32 48 128 256; do
  png="$P/share/icons/hicolor/${size}x${size}/apps/tabcarousel.png"
  [ -f "$png" ] || { echo "no $size px icon"; exit 1; }
  # The PNG header holds width and height as big-endian numbers at bytes 16-23.
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
  expected=" 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
  [ "$dims" = "$expected" ] || { echo "$size px icon is$dims"; exit 1; }
done
desktop-file-validate "$P/share/applications/tabcarousel.desktop"
grep -q "^Categories=Network;WebBrowser;$" "$P/share/applications/tabcarousel.desktop"
grep -q "^Name=Tab Carousel$" "$P/share/applications/tabcarousel.desktop"
appstreamcli validate --no-net "$P/share/metainfo/tabcarousel.metainfo.xml"
echo "installed files valid"
