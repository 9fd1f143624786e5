#!/usr/bin/env python3
"""Roll in the states a user brings it to: a roll stopped and then looked at
with another V/div and time base, a roll entered from a fast time base at the
slowest ones, and the measurements of a roll that followed a faster record.
Driven over VXI-11 (pyvisa with the pyvisa-py backend); the expected codes,
periods and readings come from the signal written to dev/signals (numpy), the
screen from dev/fb0.

Usage: python3 test_roll_states.py --build <builddir>
"""
import sys

try:
    import numpy as np
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-numpy")

from scope_support import opc_done, wait_frames, wait_until, write_signals
from test_acquire_signal import number
from test_acquire_signal import settle as reading
from test_record_states import (CENTRE, CODES_PER_DIV, COLUMNS, expect_screen, filled,
                                screen_columns, settle, trace)
from test_vxi11 import open_instr, run_cases

FREQ, AMP, OFFSET = 2.0, 1.5, 0.3  # the rolled sine: Hz, V peak, V
ROLL_SIGNAL = f"ch1 sine freq={FREQ:g} amp={AMP:g} offset={OFFSET:g}\n"
POINTS_PER_DIV = 50
ROLL_START_COLUMNS = 50  # rolled at 100 s/div in 100 s, more than a test takes
MARKS_COLUMNS = 100  # of CH1's colour without a trace: its labels and marks (about 50)


def rising(codes, level):
    """Columns where the filled trace's maxima rise through `level`."""
    c = np.asarray(codes, dtype=float)
    both = (c[:-1] > 0) & (c[1:] > 0)
    return np.flatnonzero(both & (c[:-1] < level) & (c[1:] >= level)) + 1


def expect_sine(codes, vdiv, tdiv, what):
    """The rolled sine at `vdiv` V/div and `tdiv` s/div: its extremes in
    codes and its period in columns, as numpy works them out from the signal."""
    on = codes[codes > 0]
    assert len(on) > 0, f"{what}: no data"
    top, bottom = (CENTRE + (OFFSET + s * AMP) / vdiv * CODES_PER_DIV for s in (1, -1))
    assert abs(on.max() - top) <= 2 and abs(on.min() - bottom) <= 2, (what, on.min(), on.max(), bottom, top)
    period = POINTS_PER_DIV / (FREQ * tdiv)
    ups = rising(codes, CENTRE + OFFSET / vdiv * CODES_PER_DIV)
    gaps = np.diff(ups)
    assert len(gaps) > 0 and np.all(np.abs(gaps - period) <= 3), (what, ups, period)
    return ups


def stopped_roll_rescaled(rm, root):
    """A roll stopped at 100 ms/div keeps its record on the screen as in the
    read-out; a V/div, time-base, position or offset change while stopped
    draws it again at the new scale, about the screen centre (the roll's
    offset, 0), or moved as far as asked."""
    s = open_instr(rm)
    write_signals(root, ROLL_SIGNAL)
    try:
        settle(s, ":RUN", ":CHANnel1:DISPlay ON", ":CHANnel1:SCALe 1", ":CHANnel1:OFFSet 0", ":TRIGger:SWEep AUTO",
               ":TIMebase:OFFSet 0", ":TIMebase:SCALe 0.1")
        assert wait_until(lambda: filled(trace(s))[2] >= 600), "the roll never filled the screen"
        settle(s, ":STOP")
        wait_frames(root, 3)
        codes = trace(s)
        assert filled(codes)[2] >= 600, filled(codes)
        ups = expect_sine(codes, 1.0, 0.1, "stopped roll")
        expect_screen(root, codes, "stopped roll")
        vpp = number(s, ":MEASure:VPP? CHANnel1")
        assert vpp is not None and abs(vpp - 2 * AMP) <= 0.1, vpp
        # The time-offset label shows 0.00s: a roll has no trigger to offset.
        assert abs(number(s, ":TIMebase:OFFSet?")) < 1e-9, s.query(":TIMebase:OFFSet?")

        settle(s, ":CHANnel1:SCALe 0.5")
        wait_frames(root, 3)
        half = trace(s)
        assert filled(half)[:2] == filled(codes)[:2], (filled(half), filled(codes))
        moved = expect_sine(half, 0.5, 0.1, "stopped roll at 0.5 V/div")
        assert len(moved) == len(ups) and np.all(np.abs(moved - ups) <= 1), (moved, ups)
        expect_screen(root, half, "stopped roll at 0.5 V/div")

        settle(s, ":TIMebase:SCALe 0.2")
        wait_frames(root, 3)
        wide = trace(s)
        # The record's columns half as far from the centre.
        first, last, _ = filled(codes)
        lo, hi, n = filled(wide)
        assert abs(lo - (COLUMNS / 2 + (first - COLUMNS / 2) / 2)) <= 2, (lo, first)
        assert abs(hi - (COLUMNS / 2 + (last + 1 - COLUMNS / 2) / 2 - 1)) <= 2, (hi, last)
        squeezed = expect_sine(wide, 0.5, 0.2, "stopped roll at 200 ms/div")
        # Each crossing half as far from the centre as at 100 ms/div.
        want = COLUMNS / 2 + (moved - COLUMNS / 2) / 2
        near = np.abs(squeezed[:, None] - want[None, :]).min(axis=1)
        assert np.all(near <= 2), (squeezed, want)
        expect_screen(root, wide, "stopped roll at 200 ms/div")
        assert abs(number(s, ":TIMebase:OFFSet?")) < 1e-9, s.query(":TIMebase:OFFSet?")

        settle(s, ":TIMebase:SCALe 0.1", ":CHANnel1:SCALe 1")
        wait_frames(root, 3)
        back = trace(s)
        same = (back > 0) & (codes > 0)
        assert same.sum() >= filled(codes)[2] - 2 and np.abs(back[same] - codes[same]).max() <= 1, \
            "the record at 100 ms/div again is not the one stopped"
        expect_screen(root, back, "stopped roll back at 100 ms/div")

        # The position 1 V up: a division, 25 codes, on the same columns.
        settle(s, ":CHANnel1:OFFSet 1")
        wait_frames(root, 3)
        up = trace(s)
        same = (up > 0) & (back > 0)
        assert same.sum() >= filled(back)[2] - 2 and np.abs(up[same] - back[same] - CODES_PER_DIV).max() <= 1, \
            "the stopped roll did not follow the position"
        expect_screen(root, up, "stopped roll 1 V up")
        settle(s, ":CHANnel1:OFFSet 0")

        # The record 0.2 s later at the centre: 2 divisions, 100 columns left.
        settle(s, ":TIMebase:OFFSet 0.2")
        wait_frames(root, 3)
        left = trace(s)
        shift = int(0.2 / 0.1 * POINTS_PER_DIV)
        assert abs(number(s, ":TIMebase:OFFSet?") - 0.2) < 1e-6, s.query(":TIMebase:OFFSet?")
        same = (left[:-shift] > 0) & (back[shift:] > 0)
        assert same.sum() >= filled(back)[2] - shift - 2 and filled(left)[1] <= COLUMNS - shift, filled(left)
        assert np.abs(left[:-shift][same] - back[shift:][same]).max() <= 1, "the record did not move 0.2 s"
        expect_screen(root, left, "stopped roll 0.2 s later")
        settle(s, ":TIMebase:OFFSet 0")

        # RUN rolls again.
        settle(s, ":RUN")
        assert wait_until(lambda: filled(trace(s))[2] >= 600), "the roll did not fill the screen again"
        expect_sine(trace(s), 1.0, 0.1, "rolling again")
    finally:
        settle(s, ":RUN", ":CHANnel1:SCALe 1", ":TIMebase:SCALe 0.001")
        s.close()


def roll_starts_empty(rm, root):
    """Entering roll at 100 s/div and 1000 s/div from 10 us/div: the first
    roll samples come seconds later, and until then neither the read-out nor
    the screen holds anything of the 10 us record."""
    s = open_instr(rm)
    write_signals(root, "ch1 sine freq=100000 amp=1\n")
    try:
        for scale in ("100", "1000"):
            settle(s, ":RUN", ":CHANnel1:DISPlay ON", ":CHANnel1:SCALe 1", ":CHANnel1:OFFSet 0",
                   ":TRIGger:SWEep AUTO", ":TIMebase:SCALe 1e-5")
            assert wait_until(lambda: filled(trace(s))[2] >= 600), "no trace at 10 us/div"
            wait_frames(root, 2)
            assert (screen_columns(root) >= 0).sum() >= 500, "the 10 us trace is not on the screen"
            settle(s, ":TIMebase:SCALe " + scale)
            assert abs(number(s, ":TIMebase:SCALe?") - float(scale)) < 1e-6, s.query(":TIMebase:SCALe?")
            wait_frames(root, 3)
            lo, hi, n = filled(trace(s))
            # 10 samples a column of 2 s or more: the roll's first samples,
            # if any came yet, stand at the right end, a few columns.
            assert n == 0 or (n <= ROLL_START_COLUMNS and lo >= COLUMNS - ROLL_START_COLUMNS), \
                f"at {scale} s/div the read-out holds {n} columns (from {lo} to {hi})"
            shown = (screen_columns(root) >= 0).sum()
            assert shown <= MARKS_COLUMNS + n, f"at {scale} s/div the screen shows {shown} columns of CH1"
    finally:
        settle(s, ":TIMebase:SCALe 0.001")
        s.close()


def roll_measures_its_record(rm, root):
    """A 1 kHz +-1 V sine at 200 us/div, then 0.7 V DC rolled at 100 ms/div:
    the measurements are those of the flat roll record shown, nothing of the
    sine."""
    s = open_instr(rm)
    write_signals(root, "ch1 sine freq=1000 amp=1\n")
    try:
        settle(s, ":RUN", ":CHANnel1:DISPlay ON", ":CHANnel1:SCALe 0.5", ":CHANnel1:OFFSet 0",
               ":TRIGger:SWEep AUTO", ":TIMebase:SCALe 2e-4")
        assert wait_until(lambda: abs((number(s, ":MEASure:VMAX? CHANnel1") or 0) - 1.0) <= 0.05), \
            "the sine's maximum was never measured"
        write_signals(root, "ch1 dc offset=0.7\n")
        settle(s, ":TIMebase:SCALe 0.1")
        assert wait_until(lambda: filled(trace(s))[2] >= 100), "the roll never began"
        codes = trace(s)
        on = codes[codes > 0]
        assert np.all(np.abs(on - (CENTRE + 0.7 / 0.5 * CODES_PER_DIV)) <= 1), on
        # The measurements follow the roll within a measuring interval.
        for query, want, tol in ((":MEASure:VAVerage? CHANnel1", 0.7, 0.03), (":MEASure:VMAX? CHANnel1", 0.7, 0.03),
                                 (":MEASure:VMIN? CHANnel1", 0.7, 0.03), (":MEASure:VPP? CHANnel1", 0.0, 0.03)):
            got = reading(s, query, lambda v: abs(v - want) <= tol)
            assert got is not None and abs(got - want) <= tol, (query, got, want)
    finally:
        settle(s, ":TIMebase:SCALe 0.001")
        s.close()


def main():
    cases = (stopped_roll_rescaled, roll_starts_empty, roll_measures_its_record)
    return run_cases("roll-states-py-", ROLL_SIGNAL, cases, call=lambda case, rm, root, inst: case(rm, root))


if __name__ == "__main__":
    sys.exit(main())
