#!/usr/bin/env python3
"""Where :WAVeform:DATA? puts the applied sine in time, through the preamble's x
increment and origin, at the interpolated time bases (20, 10 and 5 ns/div), at
a real-time one, in zoom (over an interpolated and over a real-time main
time base, the window moved off the centre too), and of a record stopped at
one time base and shown at another, to or from an interpolated one (the main
and the zoom time base changed after the stop): the trigger (0 V, rising) is
t = 0, so the trace's rising crossings of 0 V must lie at whole periods of the
applied frequency (numpy), the crest and the trough at the applied amplitude.
At the interpolated time bases (and a zoom window over one moved by part of
a main column), with a trigger level and a time offset, the trace crosses
the trigger level where the column maxima of the applied sine (numpy) do.

Usage: python3 test_waveform_timing.py --build <builddir>
"""
import sys

try:
    import numpy as np
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-numpy")

from scope_support import wait_frames, write_signals
from test_record_states import settle
from test_vxi11 import open_instr, run_cases

AMP = 1.0
# The trigger point of an interpolated trace, in columns from the applied
# signal's: the mean over FRAMES acquisitions, and any one of them; a slow
# edge's (8-bit samples place it to about a sample) SLOW_EDGE times that.
FRAMES, MEAN_COLUMNS, FRAME_COLUMNS, SLOW_EDGE = 8, 0.5, 1.0, 2.5


def trace_volts(s):
    """Times (s) and volts of the NORMal CH1 trace through the preamble; columns without data dropped."""
    settle(s, ":WAVeform:SOURce CHANnel1", ":WAVeform:MODE NORMal", ":WAVeform:FORMat BYTE")
    codes = np.array(s.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=float)
    f = [float(v) for v in s.query(":WAVeform:PREamble?").split(",")]
    points, xinc, xorg, yinc, yorg, yref = int(f[2]), f[4], f[5], f[7], f[8], f[9]
    assert points == len(codes) == 700, (points, len(codes))
    t = xorg + xinc * np.arange(len(codes))
    keep = codes > 0
    return t[keep], (codes[keep] - yref - yorg) * yinc, xinc


def check_sine(s, freq, amp, what, columns=700):
    """The trace is the applied sine `amp` sin(2 pi freq t): its rising crossings of 0 V at
    whole periods (within two points and a column's maximum), crest and trough at +-amp."""
    t, v, xinc = trace_volts(s)
    assert len(t) >= columns - 2, (what, len(t))
    rising = np.nonzero((v[:-1] < 0) & (v[1:] >= 0))[0]
    at = t[rising] + (0 - v[rising]) / (v[rising + 1] - v[rising]) * (t[rising + 1] - t[rising])
    period = 1.0 / freq
    expected = int(round((t[-1] - t[0]) / period))
    assert abs(len(at) - expected) <= 1, (what, len(at), expected)
    off = (at + period / 2) % period - period / 2  # from the nearest whole period
    tol = 2.5 * xinc + 0.01 * period
    assert np.all(np.abs(off) <= tol), (what, (off / xinc).round(1).tolist(), "points off")
    yinc_tol = 0.06 * amp
    assert abs(v.max() - amp) <= yinc_tol and abs(v.min() + amp) <= yinc_tol, (what, v.max(), v.min())


def trace_codes(s):
    """The NORMal CH1 column maxima (codes) and the preamble's x increment and origin."""
    settle(s, ":WAVeform:SOURce CHANnel1", ":WAVeform:MODE NORMal", ":WAVeform:FORMat BYTE")
    codes = np.array(s.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=float)
    f = [float(v) for v in s.query(":WAVeform:PREamble?").split(",")]
    return codes, f[4], f[5]


def level_crossing(codes, xinc, xorg, level):
    """Time of the rising crossing of code `level` in a column-maxima trace
    nearest t = 0 (linear between columns), None without one."""
    t = xorg + xinc * np.arange(len(codes))
    ok = (codes[:-1] > 0) & (codes[1:] > 0)
    at = np.nonzero(ok & (codes[:-1] < level) & (codes[1:] >= level))[0]
    if not len(at):
        return None
    times = t[at] + (level - codes[at]) / (codes[at + 1] - codes[at]) * xinc
    return times[np.argmin(np.abs(times))]


def applied_maxima(freq, amp, volts_per_div, trig_volts, xinc, xorg):
    """What the column maxima of the applied sine are (numpy): the sine whose
    rising crossing of the trigger level is t = 0, in codes (127 + 25 a
    division, whole codes as the ADC gives them), the highest over each
    column's time from its own x to the next one's."""
    phase = np.arcsin(trig_volts / amp)
    fine = xorg + (np.arange(700)[:, None] + np.linspace(0, 1, 65)[None, :]) * xinc
    volts = amp * np.sin(2 * np.pi * freq * fine + phase)
    return np.round(127 + volts * 25 / volts_per_div).max(axis=1)


def interpolated_trigger_point(rm, root, inst):
    """At the interpolated time bases, and in a zoom window over one moved by
    a fraction of a main column, the trace crosses the trigger level where
    the applied sine does (numpy: the column maxima of the sine that crosses
    the level at t = 0, the trigger point, whatever the time offset): within
    half a column, over several acquisitions."""
    s = open_instr(rm)
    vdiv = 0.5
    try:
        # NORMal: every record triggered (an auto sweep on a loaded machine may
        # time out into an untriggered one, whose crossing lies anywhere).
        settle(s, ":TRIGger:SWEep NORMal", f":CHANnel1:SCALe {vdiv:g}", ":CHANnel1:OFFSet 0")
        # (frequency, amplitude, trigger level, main s/div, time offset, zoom s/div, zoom offset): edges
        # of a code or more a column, whose crossing a column's maxima place to a fraction of it; and a
        # slow edge, a code every few samples, placed to about a sample (1 MHz at 20 ns/div: 2.5 columns).
        cases = [(1e7, 1.0, 0.0, 2e-8, 0, None, 0), (2e7, 1.0, 0.2, 1e-8, 1e-8, None, 0),
                 (4e7, 1.5, -0.3, 5e-9, 0, None, 0), (4e7, 1.0, 0.0, 2e-8, 0, 5e-9, 1.2e-8),
                 (1e6, 1.0, 0.2, 2e-8, 0, None, 0)]
        checks = []
        for freq, amp, level, tb, toff, zoom, zoff in cases:
            write_signals(root, f"ch1 sine freq={freq:g} amp={amp:g}\n")
            settle(s, ":TIMebase:MODE MAIN", f":TIMebase:SCALe {tb:g}", f":TIMebase:OFFSet {toff:g}",
                   f":TRIGger:LEVel {level:g}")
            what = f"{freq:g} Hz, {amp:g} V, level {level:g} V at {tb:g} s/div, offset {toff:g} s"
            if zoom:
                settle(s, ":TIMebase:MODE WINDow", f":TIMebase:WINDow:SCALe {zoom:g}",
                       f":TIMebase:WINDow:OFFSet {zoff:g}")
                what += f", zoom {zoom:g} s/div at {s.query(':TIMebase:WINDow:OFFSet?').strip()} s"
            level = float(s.query(":TRIGger:LEVel?"))  # the level in force, a whole code
            wait_frames(root, 3)
            level_code = 127 + level * 25 / vdiv
            off = []
            for _ in range(FRAMES):
                wait_frames(root, 2)
                codes, xinc, xorg = trace_codes(s)
                got = level_crossing(codes, xinc, xorg, level_code)
                want = level_crossing(applied_maxima(freq, amp, vdiv, level, xinc, xorg), xinc, xorg, level_code)
                assert got is not None and want is not None, (what, got, want)
                off.append((got - want) / xinc)
            print(f"  {what}: columns off {np.round(off, 2).tolist()}")
            checks.append((what, off, SLOW_EDGE if freq < 1e7 else 1.0))
        for what, off, slack in checks:
            assert abs(np.mean(off)) <= MEAN_COLUMNS * slack and np.all(np.abs(off) <= FRAME_COLUMNS * slack), \
                (what, np.round(off, 2).tolist())
        settle(s, ":TIMebase:MODE MAIN", ":TIMebase:OFFSet 0", ":TRIGger:LEVel 0", ":TRIGger:SWEep AUTO")
    finally:
        s.close()


def time_bases(rm, root, inst):
    s = open_instr(rm)
    try:
        settle(s, ":TRIGger:SWEep AUTO", ":TRIGger:LEVel 0", ":CHANnel1:SCALe 0.5")
        cases = [(1e7, 2e-8, None, 0), (1e7, 1e-8, None, 0), (1e7, 5e-9, None, 0), (1e7, 5e-7, None, 0),
                 (1e7, 2e-8, 1e-8, 0), (1e7, 2e-8, 1e-8, 5e-8), (1e6, 1e-5, 2e-6, 0), (1e6, 1e-5, 2e-6, -2.5e-6)]
        for freq, tb, zoom, offset in cases:
            write_signals(root, f"ch1 sine freq={freq:g} amp={AMP:g}\n")
            settle(s, ":TIMebase:MODE MAIN", ":TIMebase:OFFSet 0", f":TIMebase:SCALe {tb:g}")
            what = f"{freq:g} Hz at {tb:g} s/div"
            if zoom:
                settle(s, ":TIMebase:MODE WINDow", f":TIMebase:WINDow:SCALe {zoom:g}",
                       f":TIMebase:WINDow:OFFSet {offset:g}")
                what += f", zoom {zoom:g} s/div at {s.query(':TIMebase:WINDow:OFFSet?').strip()} s"
            wait_frames(root, 3)
            check_sine(s, freq, AMP * 1.0, what)
            print("  ok:", what)
        settle(s, ":TIMebase:MODE MAIN")
    finally:
        s.close()


def stopped_time_bases(rm, root, inst):
    s = open_instr(rm)
    try:
        settle(s, ":TRIGger:SWEep AUTO", ":TRIGger:LEVel 0", ":CHANnel1:SCALe 0.5")
        # (frequency, acquired at, shown at, zoom after the stop)
        cases = [(1e7, 5e-8, 2e-8, None), (1e7, 2e-8, 5e-8, None), (2e7, 2e-8, 1e-8, None),
                 (2e7, 1e-8, 2e-8, None), (1e7, 5e-8, 5e-8, 2e-8), (2e7, 5e-8, 2e-8, 1e-8)]
        for freq, acquired, shown, zoom in cases:
            write_signals(root, f"ch1 sine freq={freq:g} amp={AMP:g}\n")
            settle(s, ":RUN", ":TIMebase:MODE MAIN", ":TIMebase:OFFSet 0", f":TIMebase:SCALe {acquired:g}")
            wait_frames(root, 3)
            settle(s, ":STOP", f":TIMebase:SCALe {shown:g}")
            what = f"{freq:g} Hz acquired at {acquired:g} s/div, shown at {shown:g} s/div"
            if zoom:
                settle(s, ":TIMebase:MODE WINDow", f":TIMebase:WINDow:SCALe {zoom:g}")
                what += f", zoom {zoom:g} s/div"
            wait_frames(root, 3)
            check_sine(s, freq, AMP * 1.0, what)
            print("  ok:", what)
        settle(s, ":TIMebase:MODE MAIN", ":RUN")
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(run_cases("waveform-timing-py-", f"ch1 sine freq=1e7 amp={AMP:g}\n", [time_bases, stopped_time_bases, interpolated_trigger_point],
                       call=lambda case, rm, root, inst: case(rm, root, inst)))
