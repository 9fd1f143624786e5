#!/usr/bin/env python3
"""The zoom window over a real-time main time base at every ratio it allows
(one half down to a hundredth of the main time base, 7K and 70K depths):
WAV:DATA? holds the zoom window's trace, the sine written to dev/signals as
numpy puts it on the columns (its rising zero on the centre column, where
the trigger is), the same trace as the zoom pane on dev/fb0; the frequency
measured and the volts under the time cursors are the applied sine's. Read
as a user's script does, pyvisa with the pyvisa-py backend over VXI-11.

Usage: python3 test_zoom_ratios.py --build <builddir>
"""
import sys

try:
    import numpy as np
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-numpy")

from scope_support import wait_until, write_signals
from test_record_states import CENTRE, COLUMNS, POINTS_PER_DIV, ZOOMED, expect_screen, settle, trace
from test_vxi11 import open_instr, run_cases

AMP, SCALE = 1.0, 0.5  # the sine's peak volts and CH1's V/div: +-50 codes
CODES_PER_VOLT = 25 / SCALE
CYCLES_PER_DIV = 0.2   # of the zoom window: 2.8 cycles across it
CODE_SLACK = 4         # codes a column may stand from the sine (its own width and a sample's rounding)
SIGNAL = f"ch1 sine freq=40000 amp={AMP:g}\n"
# (depth, main s/div, zoom s/div): samples per zoom column 5, 4, 2.5, 1, 0.5,
# 0.25, 0.2, 0.1 at 7K (10 a main column), 25 and 2.5 at 70K.
RATIOS = [("7K", 2e-4, 1e-4), ("7K", 5e-4, 2e-4), ("7K", 2e-4, 5e-5), ("7K", 2e-4, 2e-5), ("7K", 2e-4, 1e-5),
          ("7K", 2e-4, 5e-6), ("7K", 2e-3, 5e-5), ("7K", 2e-5, 5e-7), ("7K", 5e-4, 1e-5), ("7K", 5e-4, 5e-6),
          ("70K", 2e-4, 5e-5), ("70K", 2e-4, 5e-6)]


LEAD_SLACK = 1.5  # columns the sine's zero may stand from the centre column


def applied_codes(freq, zoom, lead=0.0):
    """The code of the applied sine at each zoom column, its rising zero
    `lead` columns left of the centre column, where the trigger is."""
    t = (np.arange(COLUMNS) - COLUMNS // 2 + lead) * zoom / POINTS_PER_DIV
    return CENTRE + CODES_PER_VOLT * AMP * np.sin(2 * np.pi * freq * t)


def off_the_sine(codes, freq, zoom):
    """The largest distance in codes of a filled column from the applied
    sine and the sine's lead, for the lead (within LEAD_SLACK) that fits best.
    The trigger crossing lies between two samples, which may be columns apart
    in the zoom window: the pane puts it on the centre column."""
    on = codes > 0
    if not on.any():
        return np.inf, 0.0
    return min((np.abs(codes - applied_codes(freq, zoom, lead))[on].max(), lead)
               for lead in np.linspace(-LEAD_SLACK, LEAD_SLACK, 31))


def number(reply):
    return float(reply.strip())


def zoom_window_at_every_ratio(rm, root):
    s = open_instr(rm)
    try:
        for depth, main, zoom in RATIOS:
            what = f"{depth}, zoom {zoom:g} s/div over {main:g} s/div"
            freq = CYCLES_PER_DIV / zoom
            write_signals(root, f"ch1 sine freq={freq:g} amp={AMP:g}\n")
            settle(s, ":TIMebase:MODE MAIN", f":CHANnel1:SCALe {SCALE:g}", ":CHANnel1:OFFSet 0", ":TIMebase:OFFSet 0",
                   f":ACQuire:MEMory:DEPTh {depth}", ":TRIGger:LEVel 0", f":TIMebase:SCALe {main:g}",
                   ":TIMebase:MODE WINDow", f":TIMebase:WINDow:SCALe {zoom:g}")
            assert float(s.query(":TIMebase:WINDow:SCALe?")) == zoom, what
            got = []

            def shows_applied():
                got[:] = [trace(s)]
                got.append(off_the_sine(got[0], freq, zoom))
                return (got[0] > 0).sum() >= COLUMNS - 2 and got[1][0] <= CODE_SLACK

            if not wait_until(shows_applied):
                codes = got[0]
                rising = np.flatnonzero((codes[:-1] < CENTRE) & (codes[1:] >= CENTRE) & (codes[:-1] > 0))
                raise AssertionError(f"{what}: {(codes > 0).sum()} columns, {got[1][0]:.0f} codes off the sine "
                                     f"at best, rising zeros at {rising}")
            print(f"  {what}: the sine of {freq:g} Hz on {(got[0] > 0).sum()} columns, "
                  f"{got[1][0]:.1f} codes off at most, its zero {got[1][1]:.1f} columns left of the centre")
            expect_screen(root, got[0], f"the zoom pane, {what}", ZOOMED)
            measured = []
            assert wait_until(lambda: measured.append(number(s.query(":MEASure:FREQuency? CHANnel1")))
                              or abs(measured[-1] - freq) <= 0.01 * freq), f"{what}: FREQ {measured[-1:]}"
            # The time cursors a quarter period either side of the trigger: the crest and the trough.
            quarter = int(round(POINTS_PER_DIV / (4 * CYCLES_PER_DIV)))
            settle(s, ":CURSor:TYPE TIME", ":CURSor:SOURce CHANnel1", f":CURSor:CURA {COLUMNS // 2 + quarter}",
                   f":CURSor:CURB {COLUMNS // 2 - quarter}")
            ta, tb = number(s.query(":CURSor:AXValue?")), number(s.query(":CURSor:BXValue?"))
            step = zoom / POINTS_PER_DIV
            assert abs(ta - quarter * step) < step / 2 and abs(tb + quarter * step) < step / 2, (what, ta, tb)
            volts = []
            assert wait_until(lambda: volts.append((number(s.query(":CURSor:AYValue?")),
                                                    number(s.query(":CURSor:BYValue?"))))
                              or (abs(volts[-1][0] - AMP) <= 0.06 and abs(volts[-1][1] + AMP) <= 0.06)), \
                f"{what}: the cursors read {volts[-1:]}"
            settle(s, ":CURSor:TYPE CLOSe")
    finally:
        write_signals(root, SIGNAL)
        settle(s, ":CURSor:TYPE CLOSe", ":TIMebase:MODE MAIN", ":ACQuire:MEMory:DEPTh 7K", ":TIMebase:SCALe 0.001")
        s.close()


CASES = [zoom_window_at_every_ratio]

if __name__ == "__main__":
    sys.exit(run_cases("zoom-ratios-py-", SIGNAL, CASES, call=lambda case, rm, root, inst: case(rm, root)))
