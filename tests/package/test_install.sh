#!/bin/sh
# `make install` into a staging folder: every file in its place, the desktop
# entry and the AppStream metainfo valid by the desktop's own validators, the
# manual page rendered without a warning, and the program and its web process
# extension linked against WebKitGTK 4.1 and libsoup 3 only (libsoup 2 in the
# same process aborts it).
set -eu
BUILD="$1"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr/local >/dev/null
P="$STAGE/usr/local"
# One AppStream metainfo file, named after the id it holds.
METAINFO=$(cd "$P" && ls share/metainfo/*.metainfo.xml)
ID=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$P/$METAINFO")
[ "$METAINFO" = "share/metainfo/$ID.metainfo.xml" ] || { echo "metainfo $METAINFO holds the id $ID"; exit 1; }
for f in bin/tabcarousel share/applications/tabcarousel.desktop \
         share/icons/hicolor/scalable/apps/tabcarousel.svg share/man/man1/tabcarousel.1.gz \
         share/doc/tabcarousel/copyright share/doc/tabcarousel/changelog.gz \
         lib/systemd/user/tabcarousel.service share/tabcarousel/tabcarousel-autostart.desktop \
         share/tabcarousel/kiosk/sway-kiosk.config share/tabcarousel/kiosk/xinitrc; do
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
# A dashboard display, not a browser a desktop would offer for every link.
grep -q "^Categories=Network;Monitor;$" "$P/share/applications/tabcarousel.desktop"
if grep -q "WebBrowser" "$P/share/applications/tabcarousel.desktop" "$P/$METAINFO"; then
  echo "offered as a web browser"; exit 1
fi
grep -q "^Name=Tab Carousel$" "$P/share/applications/tabcarousel.desktop"
desktop-file-validate "$P/share/tabcarousel/tabcarousel-autostart.desktop"
grep -q "^Exec=tabcarousel --fullscreen$" "$P/share/tabcarousel/tabcarousel-autostart.desktop"
# The service names the program where this install puts it; checked against
# the staged program, for the real path does not exist outside the stage.
UNIT_COPY="$STAGE/tabcarousel.service"
grep -q "^ExecStart=/usr/local/bin/tabcarousel --fullscreen$" "$P/lib/systemd/user/tabcarousel.service" \
  || { echo "the service does not start /usr/local/bin/tabcarousel"; exit 1; }
sed "s|^ExecStart=/usr/local/bin/|ExecStart=$P/bin/|" "$P/lib/systemd/user/tabcarousel.service" > "$UNIT_COPY"
sh "$(dirname "$0")/check_unit.sh" "$UNIT_COPY" "$P/bin/tabcarousel" --man=no
appstreamcli validate --no-net "$P/$METAINFO"

warnings=$(MANWIDTH=80 man --warnings -l "$P/share/man/man1/tabcarousel.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man page warnings:"; echo "$warnings"; exit 1; }
# Every setting, option, key and bus method and property is in the manual.
MANUAL=$(MANWIDTH=200 man -l "$P/share/man/man1/tabcarousel.1.gz" 2>/dev/null)
for name in ViewMode ProgressBar AddressBar HintProgressBar HintBrowserSelection TimerRefreshEnabled \
    TimerCycleEnabled TimerRefreshInterval TimerCycleInterval WebProcessMemoryLimit PauseSeconds \
    CycleSkipsTroubled FullScreen MaxWebProcesses SitesPerWebProcess MetricsFile Titles Urls ShowSeconds ReloadSeconds Zoom \
    --fullscreen --verbose --next --previous --select --reload --reload-all --pause --resume --help --version \
    F5 Ctrl+F5 Ctrl+Tab F11 Ctrl+L Next Previous Select ReloadAll Resume Sites Current Health \
    --reload-settings --status --json Home HomeAll ReloadSettings HealthDetails Paused Locked SitesUrl SitesUrlCA ReturnHomeSeconds \
    tabcarousel.service tabcarousel-autostart.desktop; do
  # As a name of its own: Home is not found in HomeAll, nor F5 in Ctrl+F5, nor --reload in --reload-all.
  pattern=$(printf '%s' "$name" | sed 's/[.+]/\\&/g')
  echo "$MANUAL" | grep -Eq -- "(^|[^[:alnum:]_+-])$pattern([^[:alnum:]_+-]|\$)" \
    || { echo "the manual page does not name $name"; exit 1; }
done
MANWIDTH=80 man -l "$P/share/man/man1/tabcarousel.1.gz" 2>/dev/null | grep -q "TabCarousel.conf" \
  || { echo "man page does not name the settings file"; exit 1; }
gzip -dc "$P/share/doc/tabcarousel/changelog.gz" | head -1 | grep -q "^tabcarousel (" \
  || { echo "changelog.gz is not a change log"; exit 1; }
head -1 "$P/share/doc/tabcarousel/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  || { echo "copyright is not machine-readable"; exit 1; }

EXTENSION=$(find "$P" -path "*/tabcarousel/*.so")
[ -n "$EXTENSION" ] || { echo "no web process extension installed"; exit 1; }
sh "$(dirname "$0")/check_libraries.sh" "$P/bin/tabcarousel" $EXTENSION
echo "installed files valid"
