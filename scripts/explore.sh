#!/bin/sh
# A campaign of the state explorer: new random walks of scopeapp on the
# simulated board for -t MINUTES (default 30), a fresh instrument for each
# example, with hypothesis's example database in build-test/explore-db, so a
# failure found once is tried first in the next campaign. A failure is shrunk
# to a short sequence and printed with the steps that replay it. With -w
# STEPS, a seeded walk instead (-s SEED, else a new one printed): every
# failure reported with its steps, a new start after each. Builds what it
# needs first. Each ends with its steps by rule and state and what the model
# could not judge.
#   scripts/explore.sh [-t MINUTES] [-b BUILD_DIR] [-n] [-w STEPS [-s SEED]]   (-n: report unshrunk)
set -e
cd "$(dirname "$0")/.."
minutes=30
build=build-test
shrink=""
steps=""
seed=""
while getopts "t:b:nw:s:" opt; do
  case $opt in
    t) minutes=$OPTARG ;;
    b) build=$OPTARG ;;
    n) shrink="--no-shrink" ;;
    w) steps=$OPTARG ;;
    s) seed="--seed $OPTARG" ;;
    *) echo "usage: $0 [-t MINUTES] [-b BUILD_DIR] [-n] [-w STEPS [-s SEED]]" >&2; exit 2 ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] || { echo "no build in $build (scripts/test.sh makes build-test)" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" --target scopeapp
if [ -n "$steps" ]; then
  # shellcheck disable=SC2086
  exec /usr/bin/python3 tests/py/explore_machine.py --build "$build" --random-walk "$steps" --segment 25 $seed
fi
exec /usr/bin/python3 tests/py/explore_machine.py --build "$build" --random --minutes "$minutes" \
  --steps 30 --examples 40 --fresh --database "$build/explore-db" $shrink
