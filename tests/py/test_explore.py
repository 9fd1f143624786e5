#!/usr/bin/env python3
"""The state explorer in the test suite: the sequences it found and that were
mended, replayed step by step (explore_kept.py), then a walk from a fixed
seed over a bounded number of steps, so every run takes the same path.
A campaign of new walks is scripts/explore.sh.

Usage: python3 test_explore.py --build <builddir>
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
    sys.exit(explore_machine.main(["--kept", "--steps", "20", "--examples", "16"] + sys.argv[1:]))
