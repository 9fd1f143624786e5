#!/usr/bin/env python3
"""Readings a remote script takes right after it changed something, over
VXI-11 with pyvisa and the pyvisa-py backend, against values worked out
with numpy from the signals applied to the simulated board.

- A measurement asked for right after a setting, and after STOP, answers
  from a record acquired with that setting: each query is asked once, never
  again until it agrees.
- AC RMS is the RMS about the mean; a clean pulse has no overshoot nor
  preshoot.
- The expression math trace follows FUNCtion:EXPRession whichever page is
  shown, and a malformed one is refused, the one in force kept; CHANnel5:SCALe? is the math trace's; the FFT refuses waterfall
  views with more than 64K points as the panel does.
- Rise and fall agree with numpy's 13-86 % transit of the applied edge,
  within the screen's points, however noisy the signal; a math value the
  trace holds at the screen's edge is not measured ("*"), and the phase of
  two equal signals is a zero without a sign.
- SBUS:DATA? never answers a decode made under other lines, sources or bus
  type than those in force, and has nothing once the traffic is gone; the
  decode lane and its list give way to the spectrum however it came on.
- A frequency needs a whole period on the screen: one pulse's two edges
  give none. Every reading is of the samples the screen shows: a kept
  record shown at a faster time base, the zoom window.

Usage: python3 test_readings.py --build <builddir>
"""
import sys

try:
    import numpy as np
    import pyvisa
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py and python3-numpy")

from scope_support import wait_until, write_signals
from test_vxi11 import open_instr, run_cases

CODE = 1 / 25  # one sample code at 1 V/div, in divisions


def value(session, query):
    reply = session.query(query).strip()
    assert reply != "*", "%s gave no value" % query
    return float(reply)


def sine(amp, offset, points=100000):
    """One period of the applied sine, finely sampled."""
    return offset + amp * np.sin(np.linspace(0, 2 * np.pi, points, endpoint=False))


def fresh_after_change_and_stop(rm, root):
    # A 10 kHz sine from -1 V to 2 V; the maximum at each V/div is 2 V within
    # one code of that V/div.
    write_signals(root, "ch1 sine freq=10000 amp=1.5 offset=0.5\n")
    vmax = float(np.max(sine(1.5, 0.5)))
    s = open_instr(rm)
    try:
        s.write(":TIMebase:SCALe 5e-5")
        s.write(":STOP")
        got = value(s, ":MEASure:VMAX? CHANnel1")
        assert abs(got - vmax) <= CODE + 1e-6, got  # at the 1 V/div it starts with
        for volts in (0.5, 1, 0.5, 1):
            s.write(":RUN")
            s.write(":CHANnel1:SCALe %g" % volts)
            s.write(":STOP")
            got = value(s, ":MEASure:VMAX? CHANnel1")
            assert abs(got - vmax) <= volts * CODE + 1e-6, (volts, got)
        # Running: the first answer after the change already follows it.
        s.write(":RUN")
        for volts in (0.5, 1):
            s.write(":CHANnel1:SCALe %g" % volts)
            got = value(s, ":MEASure:VMAX? CHANnel1")
            assert abs(got - vmax) <= volts * CODE + 1e-6, (volts, got)
    finally:
        s.close()


def pulse_levels(rm, root):
    # A 30 % pulse from -1.5 V to 0.5 V, seven periods on the screen.
    write_signals(root, "ch1 pulse freq=10000 amp=1 offset=-0.5 duty=0.3\n")
    t = np.arange(100000) / 100000
    wave = np.where(t < 0.3, 0.5, -1.5)
    ac_rms = float(np.sqrt(np.mean((wave - wave.mean()) ** 2)))  # 0.917 V
    s = open_instr(rm)
    try:
        s.write(":RUN")
        s.write(":TIMebase:SCALe 5e-5")
        s.write(":CHANnel1:SCALe 0.5")
        # A screen column holds its highest sample: an edge's column counts
        # high, a point (1 %) of duty at most.
        edge = float(np.sqrt(0.31 * 0.69) * 2 - np.sqrt(0.3 * 0.7) * 2)
        got = value(s, ":MEASure:ACRMs? CHANnel1")
        assert abs(got - ac_rms) <= edge + 0.02, (got, ac_rms)
        assert value(s, ":MEASure:OVERshoot? CHANnel1") == 0
        assert value(s, ":MEASure:PREShoot? CHANnel1") == 0
        s.write(":STOP")
        got = value(s, ":MEASure:ACRMs? CHANnel1")
        assert abs(got - ac_rms) <= edge + 0.02, (got, ac_rms)
        s.write(":RUN")
    finally:
        s.close()


I2C_SENT = [0x50, 0xA5, 0x01, 0x23, 0x42]  # 50w:a5.01 then 23r:42


def decode_rows(s):
    """The rows of SBUS:DATA?, or None when it answers nothing (no rows)."""
    s.write("SBUS:DATA?")
    try:
        raw = s.read_raw()
    except pyvisa.errors.VisaIOError:
        return None
    assert raw[:1] == b"#", raw[:20]
    digits = int(raw[1:2])
    return raw[2 + digits:2 + digits + int(raw[2:2 + digits])].decode().splitlines()


def i2c_bytes(rows):
    return [int(line.split(",")[1].split(":")[-1], 16) for line in rows[2:]] if rows else None


def decode_follows_settings(rm, root):
    write_signals(root, "bus i2c rate=100000 interval=0.02 data=50w:a5.01,23r:42\n")
    s = open_instr(rm)
    s.timeout = 5000  # SBUS:DATA? without rows answers nothing
    try:
        for line in ("RUN", "TIMebase:SCALe 5e-4", "CHANnel1:SCALe 1", "CHANnel2:SCALe 1", "CHANnel2:DISPlay ON",
                     "SBUS:MODE I2C", "SBUS:I2C:CLOCk:SOURce CHANnel1", "SBUS:I2C:DATA:SOURce CHANnel2",
                     "SBUS:BASE HEX", "SBUS:TRIGger:SWEep NORMal"):
            s.write(line)
        good = wait_until(lambda: (lambda r: r if i2c_bytes(r) == I2C_SENT else None)(decode_rows(s)))
        assert good, "the I2C traffic never decoded"
        # The lines swapped: the first answer is not the decode of the lines before.
        s.write("SBUS:I2C:CLOCk:SOURce CHANnel2")
        s.write("SBUS:I2C:DATA:SOURce CHANnel1")
        assert decode_rows(s) != good
        s.write("SBUS:I2C:CLOCk:SOURce CHANnel1")
        s.write("SBUS:I2C:DATA:SOURce CHANnel2")
        assert wait_until(lambda: i2c_bytes(decode_rows(s)) == I2C_SENT)
        # Another bus type: no I2C rows under its heading.
        s.write("SBUS:MODE SPI")
        rows = decode_rows(s)
        assert rows is None or not rows[0].startswith("I2C") and i2c_bytes(rows) != I2C_SENT, rows
        s.write("SBUS:MODE I2C")
        assert wait_until(lambda: i2c_bytes(decode_rows(s)) == I2C_SENT)
        # The spectrum shown: the lane and its list give way, and stay off.
        s.write("SBUS:DISPlay ON")
        s.write("SBUS:EVENt ON")
        assert s.query("SBUS:DISPlay?").strip() == "1"
        s.write("FUNCtion:MATH:MODE FFT")
        if s.query("KEY:MATH:LED?").strip() != "1":
            s.write("KEY:MATH")
        assert wait_until(lambda: s.query("KEY:MATH:LED?").strip() == "1")
        assert wait_until(lambda: s.query("SBUS:DISPlay?").strip() == "0" and s.query("SBUS:EVENt?").strip() == "0")
        s.write("SBUS:DISPlay ON")
        s.write("SBUS:EVENt ON")
        assert s.query("SBUS:DISPlay?").strip() == "0" and s.query("SBUS:EVENt?").strip() == "0"
        s.write("FUNCtion:MATH:MODE MATH")  # no spectrum: the lane may come back
        s.write("SBUS:DISPlay ON")
        assert s.query("SBUS:DISPlay?").strip() == "1"
        # Both lines at 0 V: once a record without traffic is decoded, nothing.
        s.write("SBUS:TRIGger:SWEep AUTO")
        write_signals(root, "ch1 dc offset=0\nch2 dc offset=0\n")
        assert wait_until(lambda: decode_rows(s) is None)
    finally:
        s.close()


def math_follows_its_settings(rm, root):
    # CH1 a 1 V sine, CH2 0.5 V DC: CH1-CH2 peaks at 0.5 V, Exp(CH2) is e^0.5.
    write_signals(root, "ch1 sine freq=10000 amp=1\nch2 dc offset=0.5\n")
    s = open_instr(rm)
    try:
        for line in ("RUN", "TIMebase:SCALe 5e-5", "CHANnel1:SCALe 1", "CHANnel2:SCALe 1", "CHANnel2:DISPlay ON",
                     "FUNCtion:MATH:MODE ADVance"):
            s.write(line)
        if s.query("KEY:MATH:LED?").strip() != "1":
            s.write("KEY:MATH")
        assert wait_until(lambda: s.query("KEY:MATH:LED?").strip() == "1")
        # The FFT: waterfall with more than 64K points refused either way round.
        s.write("FUNCtion:MATH:MODE FFT")
        s.write("FUNCtion:FFT:POINts 8K")
        s.write("FUNCtion:FFT:DISPlay WATerfall1")
        assert s.query("FUNCtion:FFT:DISPlay?").strip() == "WATerfall1"
        s.write("FUNCtion:FFT:POINts 128K")
        assert s.query("FUNCtion:FFT:POINts?").strip() == "8K"
        s.write("FUNCtion:FFT:DISPlay FULL")
        s.write("FUNCtion:FFT:POINts 128K")
        assert s.query("FUNCtion:FFT:POINts?").strip() == "128K"
        s.write("FUNCtion:FFT:DISPlay WATerfall2")
        assert s.query("FUNCtion:FFT:DISPlay?").strip() == "FULL"
        s.write("FUNCtion:FFT:POINts 8K")
        s.write("FUNCtion:MATH:MODE ADVance")
        s.write("CHANnel5:SCALe 2")
        assert float(s.query("CHANnel5:SCALe?")) == 2
        s.write("CHANnel5:SCALe 1")
        ch1 = np.sin(np.linspace(0, 2 * np.pi, 100000, endpoint=False))
        expected = {"CH1-CH2": float(np.max(ch1 - 0.5)), "Exp(CH2)": float(np.exp(0.5)),
                    "CH1+CH2": float(np.max(ch1 + 0.5))}
        for round_ in range(2):
            for text, vmax in expected.items():
                s.write("KEY:MEASure")  # another module's page in front
                s.write("FUNCtion:EXPRession %s" % text)
                assert s.query("FUNCtion:EXPRession?").strip() == text
                # The trace follows within a pass or two; its maximum then
                # stays within two codes of numpy's.
                assert wait_until(lambda: abs(value(s, "MEASure:VMAX? MATH") - vmax) <= 2 * CODE), (round_, text)
        s.write("FUNCtion:MATH:MODE MATH")
    finally:
        s.close()


def malformed_expression_keeps_the_working_one(rm, root):
    # CH1 a 1 V sine, CH2 0.5 V DC: CH1+CH2 peaks at 1.5 V. "CH1+" splits
    # into keypad names but is no expression: refused with an error, the
    # expression in force and its trace stay.
    write_signals(root, "ch1 sine freq=10000 amp=1\nch2 dc offset=0.5\n")
    vmax = float(np.max(sine(1, 0.5)))
    s = open_instr(rm)
    try:
        for line in ("RUN", "TIMebase:SCALe 5e-5", "CHANnel1:DISPlay ON", "CHANnel1:SCALe 1", "CHANnel2:SCALe 1",
                     "CHANnel2:DISPlay ON", "FUNCtion:MATH:MODE ADVance", "CHANnel5:SCALe 1"):
            s.write(line)
        if s.query("KEY:MATH:LED?").strip() != "1":
            s.write("KEY:MATH")
        assert wait_until(lambda: s.query("KEY:MATH:LED?").strip() == "1")
        s.write("FUNCtion:EXPRession CH1+CH2")
        assert wait_until(lambda: abs(value(s, "MEASure:VMAX? MATH") - vmax) <= 2 * CODE)
        for _ in range(100):  # the error queue emptied
            if s.query("SYSTem:ERRor?").split(",")[0].strip() == "0":
                break
        s.write("FUNCtion:EXPRession CH1+")
        assert s.query("SYSTem:ERRor?").split(",")[0].strip() != "0", "no error for CH1+"
        assert s.query("FUNCtion:EXPRession?").strip() == "CH1+CH2"
        for _ in range(5):
            got = value(s, "MEASure:VMAX? MATH")
            assert abs(got - vmax) <= 2 * CODE, got
        s.write("FUNCtion:MATH:MODE MATH")
        s.write("CHANnel2:DISPlay OFF")
    finally:
        s.close()


def transit(wave, dt, rising):
    """numpy's 13-86 % transit (the instrument's rise and fall levels) of the
    first whole edge of `wave` (samples `dt` apart), between its extremes."""
    lo, hi = wave.min(), wave.max()
    start, end = lo + 0.13 * (hi - lo), lo + 0.86 * (hi - lo)
    if not rising:
        start, end = end, start
    before = wave <= start if rising else wave >= start
    past = wave >= end if rising else wave <= end
    first = np.flatnonzero(before)[0]
    reached = first + np.flatnonzero(past[first:])[0]
    left = reached - np.flatnonzero(before[:reached][::-1])[0] - 1  # the last sample short of the start
    return (reached - left - 1) * dt


def rise_and_fall_through_noise(rm, root):
    # At 200 us/div a screen point is 4 us. CH2 a 1 kHz triangle: its edges
    # take 365 us from 13 % to 86 % (within two points and the time of two
    # codes, as the levels are whole codes). CH1 a 1 kHz square with noise half its
    # amplitude: its edges are sharper than a point, each reading at most
    # two points whatever the noise does.
    write_signals(root, "ch1 square freq=1000 amp=1 noise=0.5\nch2 triangle freq=1000 amp=1\n")
    point = 2e-4 / 50
    code_time = 0.5 / 25 / 4e3  # a code of 500 mV/div on the triangle's 4 V/ms: its levels are whole codes
    period = np.linspace(0, 1e-3, 100001)
    p = period / 1e-3
    triangle = np.where(p < 0.5, -1 + 4 * p, 3 - 4 * p)
    dt = period[1]
    rise, fall = transit(triangle, dt, True), transit(np.roll(triangle, -50000), dt, False)
    square = np.where(p < 0.5, 1.0, -1.0)
    sharp = max(transit(square[::-1], dt, True), transit(square, dt, False))
    s = open_instr(rm)
    try:
        for line in ("RUN", "TIMebase:SCALe 2e-4", "CHANnel1:SCALe 0.5", "CHANnel2:SCALe 0.5", "CHANnel2:DISPlay ON"):
            s.write(line)

        def at_settings():  # a record taken at these settings, both channels in it
            got = [s.query(q).strip() for q in ("MEASure:RISetime? CHANnel1", "MEASure:RISetime? CHANnel2")]
            return "*" not in got and abs(float(got[1]) - rise) <= 2 * point + 2 * code_time

        assert wait_until(at_settings), "no record at 200 us/div with both channels"
        for _ in range(40):
            for query in ("MEASure:RISetime? CHANnel1", "MEASure:FALLtime? CHANnel1"):
                got = value(s, query)
                assert sharp <= got <= sharp + 2 * point, (query, got)
        for query, numpy_s in (("MEASure:RISetime? CHANnel2", rise), ("MEASure:FALLtime? CHANnel2", fall)):
            got = value(s, query)
            assert abs(got - numpy_s) <= 2 * point + 2 * code_time, (query, got, numpy_s)
        s.write("CHANnel2:DISPlay OFF")
    finally:
        s.close()


def math_clipped_and_zero_readings(rm, root):
    # CH1 + CH1 of a 1 V sine peaks at 2 V: at 1 V/div on the math channel
    # it is measured; at 200 mV/div it runs ten divisions past the screen,
    # where the math trace holds it at the edge, and reads "*" as a clipped
    # channel does. CH2 carrying the same sine as CH1 lies 0 degrees from it:
    # a zero with no sign.
    write_signals(root, "ch1 sine freq=1000 amp=1\nch2 sine freq=1000 amp=1\n")
    vmax = float(np.max(2 * sine(1, 0)))
    s = open_instr(rm)
    try:
        for line in ("RUN", "TIMebase:SCALe 2e-4", "CHANnel1:SCALe 1", "CHANnel2:SCALe 1", "CHANnel2:DISPlay ON",
                     "FUNCtion:MATH:MODE MATH", "FUNCtion:SOURce1 CHANnel1", "FUNCtion:SOURce2 CHANnel1",
                     "FUNCtion:OPERation ADD", "CHANnel5:SCALe 1"):
            s.write(line)
        if s.query("KEY:MATH:LED?").strip() != "1":
            s.write("KEY:MATH")
        assert wait_until(lambda: s.query("KEY:MATH:LED?").strip() == "1"), "math on"
        assert wait_until(lambda: abs(value(s, "MEASure:VMAX? MATH") - vmax) <= 2 * CODE), "math VMAX"
        s.write("CHANnel5:SCALe 0.2")
        clipped = ("MEASure:VMAX? MATH", "MEASure:VMIN? MATH", "MEASure:VPP? MATH", "MEASure:VTOP? MATH")
        seen = {}
        assert wait_until(lambda: all(seen.__setitem__(q, s.query(q).strip()) or seen[q] == "*" for q in clipped)), seen
        s.write("CHANnel5:SCALe 1")
        assert wait_until(lambda: abs(value(s, "MEASure:VMAX? MATH") - vmax) <= 2 * CODE), "math VMAX again"
        for _ in range(5):
            phase = s.query("MEASure:PHASe? CHANnel1,CHANnel2").strip()
            assert phase == "%e" % 0.0, phase
        s.write("CHANnel2:DISPlay OFF")
    finally:
        s.close()


def frequency_needs_a_whole_period(rm, root):
    # A 10 kHz pulse from -1 V to 1 V high a tenth of its period, triggered
    # on its rising edge at the screen's centre. At 5 us/div the screen's 70 us
    # hold one pulse, its two edges and no whole period: no frequency. At
    # 50 us/div they hold seven periods: numpy's 10 kHz.
    freq, duty = 10000.0, 0.1
    write_signals(root, "ch1 pulse freq=%g amp=1 offset=0 duty=%g\n" % (freq, duty))
    s = open_instr(rm)
    try:
        for line in ("RUN", "CHANnel1:DISPlay ON", "CHANnel2:DISPlay OFF", "CHANnel1:SCALe 0.5", "TRIGger:MODE EDGE",
                     "TRIGger:SOURce CHANnel1", "TRIGger:EDGE:SLOPe POSitive", "TRIGger:LEVel 0"):
            s.write(line)
        for per_div in (5e-6, 5e-5, 5e-6):
            s.write("TIMebase:SCALe %g" % per_div)
            # The applied signal's edges on the screen: the trigger edge at
            # t = 0, the rest a period apart, the falling ones duty later.
            t = np.arange(-7 * per_div, 7 * per_div, 1 / freq / 1000)
            high = np.mod(t * freq, 1) < duty
            rising = int(np.count_nonzero(high[1:] & ~high[:-1]))
            falling = int(np.count_nonzero(~high[1:] & high[:-1]))
            reply = s.query("MEASure:FREQuency? CHANnel1").strip()
            if rising < 2 and falling < 2:
                assert reply == "*", (per_div, rising, falling, reply)
            else:
                assert reply != "*" and abs(float(reply) - freq) <= 0.01 * freq, (per_div, reply)
    finally:
        s.close()


def readings_of_the_window_shown(rm, root):
    # A 1 kHz sine of 1 V triggered rising through 0 V at the screen's
    # centre. Kept at 200 us/div and shown at 20 us/div, the screen holds
    # +-140 us of it; in zoom, a 5 us/div window holds +-35 us. Every reading
    # is of those samples (numpy's), not of the record acquired.
    freq = 1000.0
    write_signals(root, "ch1 sine freq=%g amp=1\n" % freq)
    volts = 0.5

    def window(half):
        t = np.linspace(-half, half, 20001)
        return np.sin(2 * np.pi * freq * t)

    def check(half, what):
        w = window(half)
        tol = 2 * volts * CODE + 0.01
        for query, want in (("VMAX", w.max()), ("VMIN", w.min()), ("VPP", w.max() - w.min()),
                            ("VRMS", float(np.sqrt(np.mean(w ** 2))))):
            full = "MEASure:%s? %sCHANnel1" % (query, "DISPlay," if query == "VRMS" else "")
            got = value(s, full)
            assert abs(got - want) <= tol, (what, query, got, float(want))

    s = open_instr(rm)
    try:
        # A triggered sweep only: the record kept has the trigger at the centre.
        for line in ("RUN", "TIMebase:MODE MAIN", "CHANnel1:DISPlay ON", "CHANnel2:DISPlay OFF",
                     "CHANnel1:SCALe %g" % volts, "TRIGger:MODE EDGE", "TRIGger:SOURce CHANnel1", "TRIGger:EDGE:SLOPe POSitive", "TRIGger:LEVel 0",
                     "TRIGger:SWEep NORMal", "TIMebase:SCALe 2e-4"):
            s.write(line)
        # The sine's whole swing on the screen: the applied signal is acquired.
        seen = []
        assert wait_until(lambda: seen.append(s.query("MEASure:VPP? CHANnel1").strip()) or
                          seen[-1] != "*" and abs(float(seen[-1]) - 2) <= 2 * volts * CODE + 0.01), seen[-3:]
        for line in ("STOP", "TIMebase:SCALe 2e-5"):
            s.write(line)
        check(7 * 2e-5, "stopped, shown at 20 us/div")
        for line in ("RUN", "TIMebase:SCALe 2e-4", "TIMebase:MODE WINDow", "TIMebase:WINDow:SCALe 5e-6"):
            s.write(line)
        check(7 * 5e-6, "zoom window of 5 us/div")
    finally:
        s.write("RUN")
        s.write("TIMebase:MODE MAIN")
        s.write("TRIGger:SWEep AUTO")
        s.close()


def main():
    return run_cases("readings-py-", "ch1 sine freq=10000 amp=1.5 offset=0.5\n",
                     (fresh_after_change_and_stop, pulse_levels, math_follows_its_settings, decode_follows_settings,
                      rise_and_fall_through_noise, math_clipped_and_zero_readings, frequency_needs_a_whole_period,
                      readings_of_the_window_shown, malformed_expression_keeps_the_working_one),
                     call=lambda case, rm, root, inst: case(rm, root))

if __name__ == "__main__":
    sys.exit(main())
