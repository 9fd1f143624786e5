#!/usr/bin/env python3
"""The state explorer in the test suite: the sequences it found and that were
mended, replayed step by step (explore_kept.py), then a walk of WALK_STEPS
from a fixed seed (the same steps on every machine and every commit). With
--commit-walk, instead, a walk of COMMIT_STEPS from a seed taken from the
commit checked out (the first eight hex digits of its hash, 0 without git),
printed: the same steps on every machine for a commit, new ones for each
commit (a campaign's check of a commit, not the suite's: with the findings
still open, most seeds meet one within 100 steps). A failure
is reported with the steps that replay it (`explore_machine.py --walk N`, or
`--random-walk N --seed S`, walks it again). New walks run as campaigns
(scripts/explore.sh).

Usage: python3 test_explore.py --build <builddir> [--kept-only | --commit-walk]
"""
import os
import subprocess
import sys

try:
    import hypothesis  # noqa: F401
    import numpy  # noqa: F401
    import pyvisa  # noqa: F401
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-hypothesis")

import explore_machine

WALK_STEPS = 300  # from the fixed seed
COMMIT_STEPS = 100  # from the commit's seed


def commit_seed():
    """The first eight hex digits of the commit checked out, 0 without git."""
    try:
        head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=os.path.dirname(os.path.abspath(__file__)),
                              capture_output=True, text=True, timeout=30, check=True).stdout.strip()
        return int(head[:8], 16)
    except (OSError, subprocess.SubprocessError, ValueError):
        return 0


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a not in ("--kept-only", "--commit-walk")]
    if "--commit-walk" in sys.argv:
        what = ["--random-walk", str(COMMIT_STEPS), "--seed", str(commit_seed())]
    else:
        what = ["--kept"] + (["--no-walk"] if "--kept-only" in sys.argv else ["--walk", str(WALK_STEPS)])
    sys.exit(explore_machine.main(what + args))
