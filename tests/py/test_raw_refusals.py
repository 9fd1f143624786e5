#!/usr/bin/env python3
"""The RAW read of :WAVeform where the instrument refuses it, as a user's
script meets it over VXI-11 with pyvisa and the pyvisa-py backend: a MODE RAW
refused in roll or X-Y leaves the mode as it was with the screen's message in
SYSTem:ERRor?, and DATA? always answers, with samples or with an empty block
and an error, never with silence.

Usage: python3 test_raw_refusals.py --build <builddir>
"""
import sys

try:
    import pyvisa  # noqa: F401 - the cases run over it
    import pyvisa_py  # noqa: F401
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import NO_ERROR, drain_errors, wait_until
from test_vxi11 import open_instr, run_cases

COLUMNS = 700  # the NORMal block: one sample a screen column
ROLL_SCALE, XY_SCALE = 0.1, 0.001  # seconds per division
DEPTH = "70K"  # longer than the 7000-sample copy: the read from acquisition memory


def idle(s):
    assert wait_until(lambda: s.query("*OPC?").strip() == "1"), "a command never ended"


def fresh(s):
    s.write("*RST")
    idle(s)
    drain_errors(lambda q: s.query(q).strip())


def block(s):
    """The payload of the DATA? reply, a definite-length block."""
    s.write(":WAVeform:DATA?")
    raw = s.read_raw()
    assert raw[:1] == b"#" and raw[1:2].isdigit(), raw[:16]
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    data = raw[2 + digits:2 + digits + length]
    assert len(data) == length, (len(data), length)
    return data


def errors(s):
    return drain_errors(lambda q: s.query(q).strip())


def refused_in_roll_and_xy(rm):
    """MODE RAW refused: MODE? and DATA? stay NORMal's, one error each."""
    s = open_instr(rm)
    try:
        for setup, code in ((("TIMebase:SCALe %g" % ROLL_SCALE,), "83"),
                            (("TIMebase:SCALe %g" % XY_SCALE, "DISPlay:TYPE XY12"), "17")):
            fresh(s)
            for line in (":ACQuire:MEMory:DEPTh " + DEPTH,) + setup:
                s.write(line)
                idle(s)
            assert errors(s) == [], setup
            s.write(":WAVeform:MODE RAW")
            idle(s)
            got = errors(s)
            assert [e.split(",")[0] for e in got] == [code], (setup, got)
            assert s.query(":WAVeform:MODE?").strip() == "NORMal", setup
            assert len(block(s)) == COLUMNS, setup
            assert errors(s) == [], setup
    finally:
        s.close()


def data_always_answers(rm):
    """RAW read at 20 ms/div, the time base turned to roll, the blocks read
    to the end and past it: every DATA? answers, the one past the end with an
    empty block and an error."""
    s = open_instr(rm)
    try:
        fresh(s)
        for line in (":ACQuire:MEMory:DEPTh " + DEPTH, "TIMebase:SCALe 0.02", ":WAVeform:MODE RAW",
                     ":WAVeform:POINts 65535", "TIMebase:SCALe 0.05"):
            s.write(line)
            idle(s)
        assert errors(s) == []
        got = 0
        for _ in range(100):
            got += len(block(s))
            assert errors(s) == []
            if s.query(":WAVeform:STARt?").strip() == "-1":
                break
        assert got == 70000, got
        assert block(s) == b""
        assert [e.split(",")[0] for e in errors(s)] == ["32"]
        assert s.query("SYSTem:ERRor?").strip() == NO_ERROR
    finally:
        s.close()


def main():
    return run_cases("raw-refusals-py-", "ch1 sine freq=1000 amp=1\n", (refused_in_roll_and_xy, data_always_answers))


if __name__ == "__main__":
    sys.exit(main())
