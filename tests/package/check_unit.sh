#!/bin/sh
# The user service as installed: the keys a kiosk relies on, read from the
# file itself, and the whole unit checked by systemd's own parser
# (`systemd-analyze verify --user`), which also looks for the program it
# starts. PROGRAM is the program's path as ExecStart must name it; a second
# argument `--man=no` skips the check of the manual page the unit points at
# (a staged install has not put it where man looks).
set -eu
UNIT="$1"
PROGRAM="$2"
MAN="${3:---man=yes}"
[ -f "$UNIT" ] || { echo "no unit $UNIT"; exit 1; }

# Section and key of every line, as "Section.Key=value".
KEYS=$(awk '/^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
            /^[A-Za-z]/ { print section "." $0 }' "$UNIT")
for wanted in "Unit.PartOf=graphical-session.target" "Unit.After=graphical-session.target" \
    "Unit.StartLimitIntervalSec=300" "Unit.StartLimitBurst=5" "Service.Type=notify" \
    "Service.ExecStart=$PROGRAM --fullscreen" "Service.Restart=on-failure" "Service.RestartSec=5" \
    "Service.WatchdogSec=30" "Install.WantedBy=graphical-session.target"; do
  echo "$KEYS" | grep -qxF "$wanted" || { echo "the unit lacks $wanted:"; cat "$UNIT"; exit 1; }
done

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is missing: the unit was checked for its keys only"
  exit 0
fi
# The user manager's view needs a runtime folder; without a session, one of our own.
RUNTIME=$(mktemp -d)
trap 'rm -rf "$RUNTIME"' EXIT
# Unknown keys and bad values are only warnings to systemd: any output fails.
OUT=$(XDG_RUNTIME_DIR="$RUNTIME" systemd-analyze verify --user "$MAN" "$UNIT" 2>&1) || {
  echo "systemd-analyze verify failed:"; echo "$OUT"; exit 1; }
[ -z "$OUT" ] || { echo "systemd-analyze verify warns:"; echo "$OUT"; exit 1; }
echo "$UNIT: keys present, systemd-analyze verify --user accepts it"
