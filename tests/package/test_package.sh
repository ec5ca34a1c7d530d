#!/bin/sh
# The .deb as a user gets it: built by CPack, checked for its name and its
# computed dependencies, checked by lintian (no errors), installed with dpkg,
# its program and web process extension checked for the libraries they load, started from /usr/bin under the
# test's display, closed, and removed again without leaving files behind.
# Installing into the machine needs root; elsewhere the test is skipped.
set -eu
BUILD="$1"
SKIP=77
if [ "$(id -u)" -ne 0 ]; then echo "not root: skipped"; exit $SKIP; fi
if dpkg-query -W -f='${Status}' tabcarousel 2>/dev/null | grep -q "install ok installed"; then
  echo "a tabcarousel package is installed already: left alone, skipped"; exit $SKIP
fi

rm -rf "$BUILD/package"
(cd "$BUILD" && cpack -G DEB >/dev/null)
DEB="$BUILD/package/tabcarousel_1.1.0.350_amd64.deb"
[ -f "$DEB" ] || { echo "no $DEB"; ls "$BUILD/package"; exit 1; }

DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $DEPENDS"
for lib in libwxgtk3.2 libwebkit2gtk-4.1; do
  echo "$DEPENDS" | grep -q "$lib" || { echo "dependency on $lib missing"; exit 1; }
done
# Each package named once.
TWICE=$(echo "$DEPENDS" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep -v '^$' | sort | uniq -d)
[ -z "$TWICE" ] || { echo "named twice in Depends: $TWICE"; exit 1; }

# Errors and warnings fail the test (on Debian 12 and 13 there are none);
# notes are printed for a person to read. lintian reports on itself running
# as root; that is no remark on the package.
LINTIAN=$(lintian --no-cfg --display-info --fail-on error,warning "$DEB" 2>&1) || {
  echo "lintian found errors or warnings:"; echo "$LINTIAN"; exit 1; }
[ -z "$LINTIAN" ] || { echo "lintian:"; echo "$LINTIAN"; }

HOME_DIR=$(mktemp -d)
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  dpkg -r tabcarousel >/dev/null 2>&1 || true
  rm -rf "$HOME_DIR"
}
trap cleanup EXIT

dpkg -i "$DEB" >/dev/null
METAINFO=$(dpkg -L tabcarousel | grep "^/usr/share/metainfo/.*\.metainfo\.xml$" || true)
[ -n "$METAINFO" ] || { echo "no AppStream metainfo in the package"; exit 1; }
for f in /usr/bin/tabcarousel /usr/share/applications/tabcarousel.desktop \
         "$METAINFO" /usr/share/icons/hicolor/scalable/apps/tabcarousel.svg \
         /usr/share/icons/hicolor/16x16/apps/tabcarousel.png /usr/share/icons/hicolor/256x256/apps/tabcarousel.png \
         /usr/lib/systemd/user/tabcarousel.service /usr/share/tabcarousel/tabcarousel-autostart.desktop; do
  [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done
# The user service, as installed, with the manual page it points at.
sh "$(dirname "$0")/check_unit.sh" /usr/lib/systemd/user/tabcarousel.service /usr/bin/tabcarousel
EXTENSION=$(dpkg -L tabcarousel | grep "/tabcarousel/.*\.so$" || true)
[ -n "$EXTENSION" ] || { echo "no web process extension in the package"; exit 1; }
sh "$(dirname "$0")/check_libraries.sh" /usr/bin/tabcarousel $EXTENSION
MANWIDTH=80 man tabcarousel 2>/dev/null | grep -q "SIGHUP" || { echo "man tabcarousel does not show the page"; exit 1; }

mkdir -p "$HOME_DIR/run" && chmod 700 "$HOME_DIR/run"
cd "$HOME_DIR"
HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" /usr/bin/tabcarousel >/dev/null 2>&1 &
PID=$!
found=""
for i in $(seq 1 100); do
  found=$(xdotool search --all --onlyvisible --pid "$PID" --class tabcarousel 2>/dev/null || true)
  [ -n "$found" ] && break
  sleep 0.2
done
[ -n "$found" ] || { echo "no window of class tabcarousel"; exit 1; }
kill -TERM "$PID"
status=0
wait "$PID" || status=$?
PID=""
[ "$status" -eq 0 ] || { echo "exit code $status"; exit 1; }
[ -f "$HOME_DIR/.config/Quillon/TabCarousel.conf" ] || { echo "settings were not written"; exit 1; }

dpkg -r tabcarousel >/dev/null
if dpkg-query -W -f='${Status}' tabcarousel 2>/dev/null | grep -q "install ok installed"; then
  echo "still installed"; exit 1
fi
for f in /usr/bin/tabcarousel /usr/share/applications/tabcarousel.desktop /usr/lib/systemd/user/tabcarousel.service; do
  [ ! -e "$f" ] || { echo "left behind: $f"; exit 1; }
done
echo "package installed, started, closed and removed"
