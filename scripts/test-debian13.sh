#!/bin/bash
# `make test` on Debian 13 (trixie): in a root made once with mmdebstrap from
# the Debian archive apt uses on this machine, entered for each run in mount,
# PID and network namespaces of its own, with a fresh copy of the tree.
#
#   scripts/test-debian13.sh [ROOT [COMMAND [PACKAGES]]]
#
# ROOT defaults to build/debian13, COMMAND (run in the tree's copy) to
# `make test`. PACKAGES (one string, names apart by spaces) are installed
# besides what the tests need, while the root may still reach the archive:
# the command itself runs without a network. The copy keeps its build folder
# from one run to the next.
#
# Every mount is made inside a private mount namespace and every process runs
# in a PID namespace whose first process ends them all, so nothing made here
# outlives a run, also when it is interrupted. Prints what `make test` prints
# and exits with its code.
set -euo pipefail

RELEASE=trixie
TREE=$(cd "$(dirname "$0")/.." && pwd)
ROOT=$(realpath -m "${1:-$TREE/build/debian13}")
COMMAND=${2:-make test}
PACKAGES=${3:-}
COPY=/srv/tabcarousel  # inside the root; the tests run the program as nobody too, who may not enter /root

if [ "$(id -u)" -ne 0 ]; then  # namespaces and mounts need root, as apt does
  exec sudo "$0" "$ROOT" "$COMMAND" "$PACKAGES"
fi

say() { echo "debian13: $*" >&2; }

# Package names only (no option to apt either): the list reaches a shell
# inside the root.
case " $PACKAGES" in
  *[!a-z0-9+.\ -]* | *" "[+.-]*) say "not a list of package names: '$PACKAGES'"; exit 2 ;;
esac

# The first process of each namespace: starts the command with the signals a
# program expects, reaps every orphan, and on INT, TERM or HUP (or when the
# command ends) ends every process left in the namespace.
INIT='
import os, signal, sys
pid = os.fork()
if pid == 0:
    for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(s, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
def stop(number, frame):
    os.kill(-1, signal.SIGKILL)
    os._exit(128 + number)
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, stop)
while True:
    child, status = os.wait()
    if child == pid:
        try:
            os.kill(-1, signal.SIGKILL)
        except ProcessLookupError:
            pass
        code = os.waitstatus_to_exitcode(status)
        sys.exit(code if code >= 0 else 128 - code)
'

# Runs a command in namespaces of its own, in the background of this shell so
# that a signal to this script ends them too (unshare itself waits them out).
NS=""
in_namespaces() {
  set -m  # its own process group, with the usual signals
  unshare --mount --pid --fork --kill-child --propagation private "$@" &
  NS=$!
  set +m
  local code=0
  wait "$NS" || code=$?
  NS=""
  return $code
}
# The namespaces' first process ends the others; the kernel lets it go (and
# unshare with it) only once they are all gone, with every mount they held.
stop_namespaces() {
  kill -TERM -- "-$NS" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$NS" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$NS" 2>/dev/null || true  # its first process is then killed with it
  wait "$NS" 2>/dev/null || true
}
interrupted() {
  [ -n "$NS" ] && stop_namespaces
  [ -d "$ROOT.new" ] && rm -rf --one-file-system "$ROOT.new"
  exit "$1"
}
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
trap 'interrupted 129' HUP

mkdir -p "$(dirname "$ROOT")"
exec 9>"$ROOT.lock"
flock -n 9 || { say "another run uses $ROOT"; exit 1; }

# The Debian archive apt uses here: the site serving this machine's release,
# and the one serving its security updates, as apt itself reads its sources.
archive() {
  apt-get indextargets --no-release-info --format '$(SITE) $(RELEASE)' 'Identifier: Packages' |
    awk -v release="$1" '$2 == release { print $1; exit }'
}

if [ ! -x "$ROOT/usr/bin/make" ]; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  main=$(archive "$codename")
  security=$(archive "$codename-security")
  if [ -z "$codename" ] || [ -z "$main" ]; then
    say "apt here reads no Debian archive for '$codename'; cannot make a $RELEASE root"; exit 1
  fi
  sources=("deb $main $RELEASE main" "deb $main $RELEASE-updates main")
  [ -n "$security" ] && sources+=("deb $security $RELEASE-security main")
  say "making a $RELEASE root in $ROOT from $main"
  rm -rf --one-file-system "$ROOT.new"  # a root left unfinished by an interrupted run
  in_namespaces /usr/bin/python3 -c "$INIT" \
    mmdebstrap --quiet --mode=root --variant=minbase --include=make,mount,python3,debian-archive-keyring \
    "$RELEASE" "$ROOT.new" "${sources[@]}"
  rm -rf --one-file-system "$ROOT"
  mv "$ROOT.new" "$ROOT"
fi

# A copy of the tree as it is now (its build folder the root's own), owned by
# the root's root.
mkdir -p "$ROOT$COPY"
find "$ROOT$COPY" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf --one-file-system {} +
tar -C "$TREE" --exclude=./build --exclude='./build-*' --exclude=./.git --exclude=__pycache__ -cf - . |
  tar -C "$ROOT$COPY" --no-same-owner -xf -

# Inside the new namespaces, before the command: the root's own /proc, /sys,
# a small /dev, fresh /tmp and /run, the loopback interface up when the
# network is a new one, then the root made the namespace's / with pivot_root
# (bubblewrap, the engine's sandbox, cannot start in a plain chroot).
ENTER='
set -e
root=$1 network=$2 command=$3
mount --bind "$root" "$root"
mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t tmpfs -o nosuid,mode=0755 dev "$root/dev"
for node in null zero full random urandom tty; do
  : > "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
mount -t tmpfs -o nosuid,nodev,mode=0755 run "$root/run"
if [ "$network" = own ]; then
  ip link set lo up
else  # apt looks names up as this machine does
  rm -f "$root/etc/resolv.conf"
  : > "$root/etc/resolv.conf"
  mount --bind /etc/resolv.conf "$root/etc/resolv.conf"
fi
cd "$root"
mkdir -p .old-root
pivot_root . .old-root
cd /
umount -l /.old-root
rmdir /.old-root
exec env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
  /bin/sh -c "$command"
'
run_in_root() {  # network (host | own), command
  local net=()
  [ "$1" = own ] && net=(--net)
  in_namespaces "${net[@]}" /usr/bin/python3 -c "$INIT" /bin/sh -c "$ENTER" enter "$ROOT" "$1" "$2"
}

# What the build and the tests need, installed while the root may reach the
# archive; `make test` then finds everything there.
run_in_root host "cd $COPY && ./scripts/setup-deps.sh $PACKAGES" >&2

say "$COMMAND in $RELEASE ($(. "$ROOT/etc/os-release" && echo "$PRETTY_NAME"), $(cat "$ROOT/etc/debian_version"))"
code=0
run_in_root own "cd $COPY && $COMMAND" || code=$?
exit $code
