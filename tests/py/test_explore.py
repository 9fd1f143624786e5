#!/usr/bin/env python3
"""The state explorer in the test suite: the sequences it found and that were
mended, replayed step by step (explore_kept.py). The walks (a fixed seed:
--walk; new ones: scripts/explore.sh) find what is not mended yet, so they
run as campaigns, not here, until they pass.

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
    walk = "--walk" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--walk"]
    sys.exit(explore_machine.main(["--kept", "--steps", "20", "--examples", "16"] + ([] if walk else ["--no-walk"])
                                  + args))
