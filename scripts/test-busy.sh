#!/bin/sh
# Runs the command given (`make test`) with two busy loops beside it for the
# whole run, at nice -5: above the tests' own priority, so the two cores of a
# small machine are taken first by the loops. Exits with the command's code;
# the loops end with it, also when it is interrupted.
#
#   scripts/test-busy.sh make test
set -u
[ $# -gt 0 ] || { echo "usage: test-busy.sh COMMAND [ARGS...]" >&2; exit 2; }
loops=""
stop() {
  [ -n "$loops" ] && kill $loops 2>/dev/null
  loops=""
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# A negative nice value needs root; elsewhere nice says so and the loops run
# at the tests' own priority.
for _ in 1 2; do
  nice -n -5 sh -c 'while :; do :; done' &
  loops="$loops $!"
done
echo "test-busy: two busy loops (nice -5) running:$loops" >&2
code=0
"$@" || code=$?
stop
echo "test-busy: $* ended with $code" >&2
exit $code
