#!/usr/bin/env python3
"""Sweeps started over VXI-11 (pyvisa with the pyvisa-py backend) take a new
acquisition, triggered where the condition holds on the signal applied then:

- a single sweep begun by :RUN from STOP after the signal's amplitude
  changed shows the new amplitude, with CH1's rising edge at the trigger
  point; with the level out of the signal's reach it waits;
- a delay trigger whose condition can never hold (CH2 rising 10 us after
  CH1, more than 15 us wanted) takes no record after a RUN, a V/div or depth
  change while running, or a single sweep armed from STOP;
- a FORCe sent while stopped is lost: the single sweep the RUN/STOP key
  starts next is triggered;
- knob clicks while a single sweep waits (two V/div steps, two position
  steps, a trigger-position step) all take effect on the record it then
  takes: its amplitude is the signal's at two ranges finer, its edges at the
  trigger point, and MEAS:VMAX?/VMIN? read the signal's volts.

The edges' columns come from the squares written to dev/signals (numpy).

Usage: python3 test_sweep_starts.py --build <builddir>
"""
import os
import sys

try:
    import numpy as np
    import pyvisa  # noqa: F401 - the backend run_cases opens
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py and python3-numpy")

from scope_support import opc_done, wait_frames, wait_until, write_signals
from test_vxi11 import open_instr, run_cases

FREQ = 10000.0  # both squares: 100 us periods
CH2_LAG = 10e-6  # CH2 rises this long after CH1
TB = 20e-6  # seconds per division
COLUMNS, CENTRE_CODE, CODES_PER_DIV, POINTS_PER_DIV = 700, 127, 25, 50
TRIGGER_COLUMN = COLUMNS // 2  # the trigger point, at a trigger offset of 0
VDIV = 1.0
KEY_VDIV_FINER, KEY_POSITION_UP, KEY_TRIGGER_RIGHT = 84, 78, 80  # panel key bytes (dev/keys)
FRAMES_SEEN = 6  # frames over which an acquisition that should not come is looked for


def signals(amp=1.0):
    # CH2 leads by 1 - lag periods: it rises `CH2_LAG` after each CH1 rise.
    return (f"ch1 square freq={FREQ:g} amp={amp:g}\n"
            f"ch2 square freq={FREQ:g} amp=1 phase={1 - CH2_LAG * FREQ:g}\n")


def settle(s, *settings):
    for setting in settings:
        s.write(setting)
        opc_done(s)


def record(s, ch):
    s.write(f":WAVeform:SOURce CHANnel{ch}")
    s.write(":WAVeform:MODE NORMal")
    s.write(":WAVeform:FORMat BYTE")
    return np.array(s.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)


def rising_columns(lag_s=0.0):
    """The columns where a square rising `lag_s` after the trigger rises."""
    t = (np.arange(COLUMNS) - TRIGGER_COLUMN) * TB / POINTS_PER_DIV
    phase = ((t - lag_s) * FREQ) % 1.0
    high = phase < 0.5
    return np.flatnonzero(~high[:-1] & high[1:]) + 1


def record_rises(codes):
    """The columns where a record rises through its middle, between columns
    with data (0: none)."""
    c = np.asarray(codes)
    data = c > 0
    mid = (c[data].max() + c[data].min()) / 2
    both = data[:-1] & data[1:]
    return np.flatnonzero((c[:-1] < mid) & (c[1:] >= mid) & both) + 1


def expect_edges(codes, lag_s, what):
    """The record's rises are the signal's, on the columns that hold data."""
    data = np.flatnonzero(np.asarray(codes) > 0)
    assert len(data) > COLUMNS // 2, f"{what}: {len(data)} columns with data"
    want = rising_columns(lag_s)
    want = want[(want > data[0] + 2) & (want < data[-1] - 2)]
    got = record_rises(codes)
    assert len(got) == len(want) and np.all(np.abs(got - want) <= 2), \
        f"{what}: rises at columns {got.tolist()}, the signal's at {want.tolist()}"


def status(s):
    return s.query(":TRIGger:STATus?").strip()


def single_takes_new_record(rm, root):
    s = open_instr(rm)
    try:
        settle(s, ":CHANnel1:SCALe %g" % VDIV, ":CHANnel1:OFFSet 0", ":TIMebase:SCALe %g" % TB,
               ":TRIGger:MODE EDGE", ":TRIGger:SOURce CHANnel1", ":TRIGger:EDGE:SLOPe POSitive",
               ":TRIGger:LEVel 0", ":TRIGger:SWEep NORMal", ":RUN")
        for cycle, amp in enumerate((1.6, 0.6, 2.0, 1.2, 0.8, 1.8)):
            settle(s, ":STOP")
            write_signals(root, signals(amp))
            settle(s, ":TRIGger:SWEep SINGle", ":RUN")
            assert wait_until(lambda: status(s) == "STOP"), f"cycle {cycle}: the single sweep never ended"
            wait_frames(root, 2)  # the pass that ended it draws its record
            codes = record(s, 1)
            what = f"cycle {cycle}, {amp} V"
            half = (codes.max() - codes.min()) / 2 / CODES_PER_DIV * VDIV
            assert abs(half - amp) <= 0.1, f"{what}: the record's amplitude is {half:.2f} V"
            expect_edges(codes, 0.0, what)
        # A level the signal never reaches: the single sweep waits.
        settle(s, ":TRIGger:LEVel 3")
        for cycle in range(4):
            settle(s, ":STOP", ":TRIGger:SWEep SINGle", ":RUN")
            wait_frames(root, FRAMES_SEEN)
            assert status(s) != "STOP", f"cycle {cycle}: a level out of reach ended the single sweep"
    finally:
        write_signals(root, signals())
        settle(s, ":TRIGger:LEVel 0", ":TRIGger:SWEep AUTO", ":RUN")
        s.close()


def delay_never_fires_on_its_arm_edge(rm, root):
    s = open_instr(rm)
    try:
        settle(s, ":CHANnel1:SCALe %g" % VDIV, ":CHANnel2:SCALe %g" % VDIV, ":CHANnel2:DISPlay ON",
               ":TIMebase:SCALe %g" % TB, ":TRIGger:MODE DELay", ":TRIGger:DELay:ARM:SOURce CHANnel1",
               ":TRIGger:DELay:TRIGger:SOURce CHANnel2", ":TRIGger:DELay:QUALifier LESSthan",
               ":TRIGger:DELay:TIME 15us", ":TRIGger:SWEep NORMal", ":RUN")

        # Triggered on CH2's rise, CH1 rising 10 us before.
        def on_ch2():
            expect_edges(record(s, 2), 0.0, "CH2 of the delay record")
            expect_edges(record(s, 1), -CH2_LAG, "CH1 of the delay record")
            return True

        assert wait_until(on_ch2)
        settle(s, ":TRIGger:DELay:QUALifier GREaterthan", ":TRIGger:DELay:TIME 15us")

        # No record triggered since: the one shown (perhaps drawn again at
        # another scale) still has CH2 rising at its trigger point, where a
        # trigger on CH1's edge would show CH1's rise and CH2's 25 columns on.
        def still_kept(what):
            wait_frames(root, FRAMES_SEEN)
            rises = record_rises(record(s, 2))
            assert np.any(np.abs(rises - TRIGGER_COLUMN) <= 2), \
                f"after {what}: CH2 rises at columns {rises.tolist()}, none at the trigger point"

        for cycle in range(3):
            settle(s, ":STOP", ":RUN")
            still_kept(f"RUN {cycle}")
            settle(s, ":CHANnel1:SCALe %g" % (VDIV / 2 if cycle % 2 == 0 else VDIV))
            still_kept(f"CHANnel1:SCALe {cycle}")
            settle(s, ":ACQuire:MEMory:DEPTh %s" % ("70K" if cycle % 2 == 0 else "7K"))
            still_kept(f"ACQuire:MEMory:DEPTh {cycle}")
        # A single sweep clears the screen and the read-out at its start and
        # waits: nothing comes, no record triggered on CH1's edge either.
        for cycle in range(3):
            settle(s, ":STOP", ":TRIGger:SWEep SINGle", ":RUN")
            wait_frames(root, FRAMES_SEEN)
            for ch in (1, 2):
                assert not record(s, ch).any(), f"SINGle {cycle}: CH{ch} shows a record while the sweep waits"
            assert status(s) != "STOP", f"SINGle {cycle}: the single sweep ended"
    finally:
        settle(s, ":TRIGger:MODE EDGE", ":TRIGger:SWEep AUTO", ":CHANnel2:DISPlay OFF", ":RUN")
        s.close()


def force_while_stopped_is_lost(rm, root):
    s = open_instr(rm)
    try:
        settle(s, ":CHANnel1:SCALe %g" % VDIV, ":TIMebase:SCALe %g" % TB, ":TRIGger:MODE EDGE",
               ":TRIGger:SOURce CHANnel1", ":TRIGger:EDGE:SLOPe POSitive", ":TRIGger:LEVel 0",
               ":TRIGger:SWEep NORMal", ":RUN")
        for cycle in range(3):
            settle(s, ":STOP")
            wait_frames(root, 2)
            kept = record(s, 1)
            settle(s, ":TRIGger:FORCe")
            wait_frames(root, 2)
            assert np.array_equal(record(s, 1), kept), f"cycle {cycle}: FORCe changed the stopped record"
            settle(s, ":TRIGger:SWEep SINGle", "KEY:RS")
            assert wait_until(lambda: status(s) == "STOP"), f"cycle {cycle}: the single sweep never ended"
            wait_frames(root, 2)
            expect_edges(record(s, 1), 0.0, f"cycle {cycle}: the single sweep after a stopped FORCe")
            settle(s, ":TRIGger:SWEep NORMal", ":RUN")
    finally:
        settle(s, ":TRIGger:SWEep AUTO", ":RUN")
        s.close()


def press(s, root, code):
    """One click of a panel key, read and routed before the next."""
    with open(os.path.join(root, "dev", "keys"), "wb") as f:
        f.write(bytes([code]))
    wait_frames(root, 3)
    opc_done(s)


def knobs_while_a_single_sweep_waits(rm, root):
    s = open_instr(rm)
    try:
        vdiv, amp = 2.0, 1.0
        settle(s, ":CHANnel1:SCALe %g" % vdiv, ":CHANnel1:OFFSet 0", ":TIMebase:SCALe %g" % TB,
               ":TRIGger:MODE EDGE", ":TRIGger:SOURce CHANnel1", ":TRIGger:EDGE:SLOPe POSitive",
               ":TRIGger:LEVel 3", ":MEASure:SOURce CHANnel1", ":TRIGger:SWEep SINGle", ":RUN")
        wait_frames(root, 2)
        for code in (KEY_VDIV_FINER, KEY_VDIV_FINER, KEY_POSITION_UP, KEY_POSITION_UP, KEY_TRIGGER_RIGHT):
            press(s, root, code)
            assert status(s) != "STOP", f"key {code}: the single sweep ended with the level out of reach"
        settle(s, ":TRIGger:LEVel 0")
        assert wait_until(lambda: status(s) == "STOP"), "the single sweep never ended"
        wait_frames(root, 2)
        codes = record(s, 1)
        finer = vdiv / 4  # two ranges finer: 2 V, 1 V, 500 mV
        half = (codes.max() - codes.min()) / 2 / CODES_PER_DIV * finer
        assert abs(half - amp) <= 0.1, f"the record's amplitude at {finer:g} V/div is {half:.2f} V"
        expect_edges(codes, 0.0, "after the clicks")
        for name, want in (("VMAX", amp), ("VMIN", -amp)):
            got = float(s.query(f":MEASure:{name}? CHANnel1"))
            assert abs(got - want) <= 0.1 * amp, f"MEAS:{name}? {got}, the signal's {want:g}"
    finally:
        settle(s, ":TRIGger:LEVel 0", ":TRIGger:SWEep AUTO", ":CHANnel1:SCALe %g" % VDIV, ":CHANnel1:OFFSet 0",
               ":TIMebase:OFFSet 0", ":RUN")
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases("sweep-starts-py-", signals(),
                       [single_takes_new_record, delay_never_fires_on_its_arm_edge, force_while_stopped_is_lost,
                        knobs_while_a_single_sweep_waits],
                       call=lambda case, rm, root, inst: case(rm, root)))
