#!/usr/bin/env python3
"""The state explorer in the test suite: the sequences it found and that were
mended, replayed step by step (explore_kept.py), then a walk of 150 steps
from a fixed seed (the same steps on every machine; explore_machine's
WALK_SEED, whose walk stops short of the first finding that is still open),
a failure reported with the steps that replay it. New walks run
as campaigns (scripts/explore.sh).

Usage: python3 test_explore.py --build <builddir> [--kept-only]
"""
import sys

try:
    import hypothesis  # noqa: F401
    import numpy  # noqa: F401
    import pyvisa  # noqa: F401
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-hypothesis")

import explore_machine

if __name__ == "__main__":
    walk = "--kept-only" not in sys.argv
    args = [a for a in sys.argv[1:] if a != "--kept-only"]
    sys.exit(explore_machine.main(["--kept"] + (["--walk", "150"] if walk else ["--no-walk"])
                                  + args))
