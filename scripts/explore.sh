#!/bin/sh
# A campaign of the state explorer: new random walks of scopeapp on the
# simulated board for -t MINUTES (default 30), with hypothesis's example
# database in build-test/explore-db, so a failure found once is tried first
# in the next campaign. A failure is shrunk to a short sequence and printed
# with the steps that replay it. Builds what it needs first.
#   scripts/explore.sh [-t MINUTES] [-b BUILD_DIR] [-n]   (-n: report unshrunk)
set -e
cd "$(dirname "$0")/.."
minutes=30
build=build-test
shrink=""
while getopts "t:b:n" opt; do
  case $opt in
    t) minutes=$OPTARG ;;
    b) build=$OPTARG ;;
    n) shrink="--no-shrink" ;;
    *) echo "usage: $0 [-t MINUTES] [-b BUILD_DIR] [-n]" >&2; exit 2 ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] || { echo "no build in $build (scripts/test.sh makes build-test)" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" --target scopeapp
exec /usr/bin/python3 tests/py/explore_machine.py --build "$build" --random --minutes "$minutes" \
  --steps 30 --examples 40 --database "$build/explore-db" $shrink
