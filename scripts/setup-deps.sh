#!/bin/sh
# Installs the Debian packages the build, the program and the tests need
# (Chromium for the test of the HTTP control's page), and any named on the
# command line; does nothing when all of them are present.
set -eu
PACKAGES="cmake make g++ pkg-config libglib2.0-dev libwxgtk3.2-dev libwebkit2gtk-4.1-dev bubblewrap
libgtest-dev xvfb xauth xdotool python3 python3-pyatspi python3-gi gir1.2-gtk-3.0 at-spi2-core dbus dbus-x11
librsvg2-bin openbox x11-utils desktop-file-utils appstream dpkg-dev lintian man-db
weston cage grim xwayland libjson-glib-dev libsoup-3.0-dev glib-networking openssl
libsystemd-dev libxext-dev prometheus sway xinit x11-xserver-utils clang-format chromium $*"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
