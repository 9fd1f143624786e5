#!/usr/bin/env python3
"""The stopped screen: what STOP keeps shows the kept record of every channel
that is on, at the scales the labels show. A channel switched off and on just
before STOP, a V/div or time-base change under infinite persistence, a V/div
change in X-Y and a probe changed, all while stopped. Read as a user's script
does, pyvisa with the pyvisa-py backend over VXI-11; the screen from dev/fb0, checked
against the read-out of the kept records (WAV:DATA?) and the sines written to
dev/signals.

Usage: python3 test_stopped_screen.py --build <builddir>
"""
import os
import sys

try:
    import numpy as np
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-numpy")

from scope_support import opc_done, wait_frames, wait_until
from test_record_states import (CENTRE, CODES_PER_DIV, COLUMNS, FULL, HEIGHT, SCREEN_COLUMNS, WAVE_LEFT,
                                WIDTH, expect_screen, expect_view, screen_columns, settle, trace)
from test_vxi11 import open_instr, run_cases

AMP1, AMP2 = 1.0, 0.5  # CH1 and CH2 sines, 1 kHz, volts peak
SIGNALS = f"ch1 sine freq=1000 amp={AMP1:g}\nch2 sine freq=1000 amp={AMP2:g}\n"
LABEL_COLUMNS = 30  # the wave area's columns the channel's position label covers
STOPPED_FRAMES = 3  # frames shown after STOP before the screen is looked at: over a second
OFFSETS = (-2, 2)  # volts of CH1's offset moved up and back (50 codes at 1 V/div)
OFFSET_TRIALS = 5
# The X-Y square: its top row and left column on the screen, its side in
# pixels, and the codes its side spans (the grid's 201, 27..227).
SQUARE_TOP, SQUARE_LEFT, SQUARE_SIDE, SQUARE_CODES = 165, 240, 280, 201


def pixels(root):
    with open(os.path.join(root, "dev", "fb0"), "rb") as f:
        return np.frombuffer(f.read(WIDTH * HEIGHT * 4), dtype="<u4").reshape(HEIGHT, WIDTH) & 0xFFFFFF


def ch2_pixels(px):
    """The pixels CH2's palette paints the raster with (colour grading off):
    shades of yellow, red and green alike, no blue."""
    red, green, blue = px >> 16, (px >> 8) & 0xFF, px & 0xFF
    return (red == green) & (blue == 0) & (red > 0)


def ch2_columns(root):
    """Per wave-area column the highest code CH2's colour covers, -1 where none."""
    centre, height = FULL
    first = centre - height // 2
    area = ch2_pixels(pixels(root)[first:first + height, WAVE_LEFT:WAVE_LEFT + COLUMNS])
    # The level line of the channel crosses the area: not its trace.
    area[area[:, :SCREEN_COLUMNS].sum(axis=1) > SCREEN_COLUMNS // 3] = False
    top = np.where(area, np.arange(height)[:, None], height).min(axis=0)
    code = CENTRE + np.round((centre - first - top) / (height / 200)).astype(int)
    return np.where(top < height, code, -1)


def channel_trace(s, ch):
    """The NORMal column maxima of channel `ch` (0: a column without data)."""
    if ch == 1:
        return trace(s)
    settle(s, f":WAVeform:SOURce CHANnel{ch}", ":WAVeform:MODE NORMal", ":WAVeform:FORMat BYTE")
    codes = np.array(s.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)
    s.write(":WAVeform:SOURce CHANnel1")
    assert len(codes) == COLUMNS, len(codes)
    return codes


def expect_kept_screen(s, root, what):
    """Both channels' kept records on the stopped screen, each as its read-out
    gives it and its sine at 1 V/div (the amplitude's codes from the centre)."""
    wait_frames(root, STOPPED_FRAMES)
    one, two = channel_trace(s, 1), channel_trace(s, 2)
    for codes, amp in ((one, AMP1), (two, AMP2)):
        assert abs(codes.max() - CENTRE - amp * CODES_PER_DIV) <= 2, f"{what}: read-out {codes.max()}"
    expect_screen(root, one, f"{what}: CH1")
    top2 = ch2_columns(root)[1:SCREEN_COLUMNS]
    shown = top2 >= 0
    assert shown.sum() >= SCREEN_COLUMNS // 2, f"{what}: CH2 shows on {shown.sum()} columns"
    assert abs(top2.max() - CENTRE - AMP2 * CODES_PER_DIV) <= 2, f"{what}: CH2's crest at {top2.max()}"


def both_channels_running(s, root):
    settle(s, ":RUN", ":CHANnel1:DISPlay ON", ":CHANnel2:DISPlay ON", ":CHANnel1:SCALe 1", ":CHANnel2:SCALe 1",
           ":CHANnel1:OFFSet 0", ":CHANnel2:OFFSet 0", ":TIMebase:SCALe 0.001", ":TIMebase:OFFSet 0",
           ":TRIGger:SWEep AUTO", ":TRIGger:LEVel 0", ":DISPlay:GRAD:TIME MINimum")
    wait_frames(root, 3)


def channel_switched_before_stop(rm, root):
    """CH2 switched off and on, then STOP before any acquisition follows
    (a normal sweep whose level the signal never reaches): the stopped screen
    shows both channels' kept records, not a blank wave area."""
    s = open_instr(rm)
    try:
        both_channels_running(s, root)
        settle(s, ":TRIGger:SWEep NORMal", f":TRIGger:LEVel {AMP1 * 2.5:g}")
        wait_frames(root, 3)
        s.write(":CHANnel2:DISPlay OFF")
        s.write(":CHANnel2:DISPlay ON")
        opc_done(s)
        settle(s, ":STOP")
        expect_kept_screen(s, root, "stopped without a new acquisition")
        # Switched off while stopped: CH1 alone; on again: both.
        settle(s, ":CHANnel2:DISPlay OFF")
        wait_frames(root, STOPPED_FRAMES)
        assert (ch2_columns(root) >= 0).sum() < 10, "CH2 still shown once off"
        expect_screen(root, channel_trace(s, 1), "CH2 off while stopped")
        settle(s, ":CHANnel2:DISPlay ON")
        expect_kept_screen(s, root, "CH2 on again while stopped")
    finally:
        settle(s, ":RUN", ":TRIGger:SWEep AUTO", ":TRIGger:LEVel 0")
        s.close()


def channel_switched_then_stop_trials(rm, root):
    """The same while acquisitions go on (auto sweep): STOP right after the
    switch or one or two frames later, trial after trial; each stopped screen
    shows both channels."""
    s = open_instr(rm)
    try:
        for trial in range(10):
            both_channels_running(s, root)
            s.write(":CHANnel2:DISPlay OFF")
            s.write(":CHANnel2:DISPlay ON")
            opc_done(s)
            wait_frames(root, trial % 3)
            settle(s, ":STOP")
            expect_kept_screen(s, root, f"trial {trial}, STOP {trial % 3} frames after the switch")
    finally:
        settle(s, ":RUN")
        s.close()


def offset_back_with_stop_trials(rm, root):
    """CH1's offset moved up, then, in one write, back down and STOP while
    the screen shows the first acquisition at the offset moved up (the one
    that follows not read yet): trial after trial the stopped screen and the
    read-out show the same record, the sine where the offset it was taken at
    puts it (its crest AMP1 divisions above the offset's code), up or down."""
    s = open_instr(rm)
    crests = {f"{volts:+g} V": CENTRE + round(volts * CODES_PER_DIV) + AMP1 * CODES_PER_DIV for volts in OFFSETS}
    down, up = (f":CHANnel1:OFFSet {volts:g}" for volts in OFFSETS)

    def at(codes):
        return next((k for k, c in crests.items() if abs(codes.max() - c) <= 2), f"crest {codes.max()}")

    def screen():
        return at(screen_columns(root)[1:SCREEN_COLUMNS])

    try:
        both_channels_running(s, root)
        settle(s, ":CHANnel2:DISPlay OFF", ":TIMebase:SCALe 0.005")
        for trial in range(OFFSET_TRIALS):
            settle(s, ":RUN", down)
            assert wait_until(lambda: at(trace(s)) == screen() == "-2 V"), \
                f"trial {trial}: never shown at {down}"
            s.write(up)
            assert wait_until(lambda: screen() == "+2 V", interval=0.002), f"trial {trial}: never shown at {up}"
            s.write(f"{down};:STOP")
            opc_done(s)
            wait_frames(root, STOPPED_FRAMES)
            codes = trace(s)
            assert at(codes) in crests, f"trial {trial}: the read-out's {at(codes)}, neither offset's"
            assert screen() == at(codes), f"trial {trial}: the screen at {screen()}, the read-out at {at(codes)}"
            expect_screen(root, codes, f"trial {trial}, stopped at {at(codes)}")
    finally:
        settle(s, ":RUN", ":CHANnel1:OFFSet 0", ":TIMebase:SCALe 0.001")
        s.close()


def persisted_then_rescaled_stopped(rm, root):
    """Infinite persistence, stopped: a V/div change and a time-base change
    clear the traces persisted at the old scale, as they do while running;
    the screen then shows the kept record at the new scale alone."""
    s = open_instr(rm)
    try:
        both_channels_running(s, root)
        settle(s, ":CHANnel2:DISPlay OFF", ":DISPlay:GRAD:TIME INFinite")
        wait_frames(root, 3)
        settle(s, ":STOP")
        wait_frames(root, STOPPED_FRAMES)
        before = screen_columns(root)[1:SCREEN_COLUMNS]
        assert abs(before.max() - CENTRE - AMP1 * CODES_PER_DIV) <= 2, before.max()
        settle(s, ":CHANnel1:SCALe 2")
        wait_frames(root, STOPPED_FRAMES)
        codes = channel_trace(s, 1)
        top = screen_columns(root)[1:SCREEN_COLUMNS]
        print(f"  2 V/div: read-out crest {codes.max() - CENTRE}, screen crest {top.max() - CENTRE}")
        assert abs(codes.max() - CENTRE - AMP1 / 2 * CODES_PER_DIV) <= 2, codes.max()
        assert abs(top.max() - CENTRE - AMP1 / 2 * CODES_PER_DIV) <= 2, \
            f"the screen's crest {top.max() - CENTRE} codes, the 1 V/div trace kept"
        expect_screen(root, codes, "2 V/div, stopped")
        # Back at 1 V/div, then 2 ms/div: the 14 cycles on the middle 350
        # columns, none outside.
        settle(s, ":CHANnel1:SCALe 1")
        wait_frames(root, STOPPED_FRAMES)
        settle(s, ":TIMebase:SCALe 0.002")
        wait_frames(root, STOPPED_FRAMES)
        codes = channel_trace(s, 1)
        expect_view(codes, 14, COLUMNS // 2, "2 ms/div, stopped", first=COLUMNS // 4)
        # Left of the record, past the channel's position label, and right of it.
        top = screen_columns(root)
        outside = np.r_[top[LABEL_COLUMNS:COLUMNS // 4 - 3], top[3 * COLUMNS // 4 + 3:SCREEN_COLUMNS]]
        data = np.abs(outside - CENTRE) > 3
        print(f"  2 ms/div: {((outside >= 0) & data).sum()} columns lit outside the record")
        assert ((outside >= 0) & data).sum() <= 5, "the 1 ms/div traces kept beside the record"
        expect_screen(root, codes, "2 ms/div, stopped")
    finally:
        settle(s, ":RUN", ":DISPlay:GRAD:TIME MINimum", ":TIMebase:SCALe 0.001", ":CHANnel1:SCALe 1")
        s.close()


def probe_changed_stopped(rm, root):
    """A 10X probe chosen while stopped relabels the kept record: the screen
    keeps its picture (CH1's sine AMP1 divisions high at 1 V/div) and the
    record its codes, while the readings are in the probe's volts, ten times
    the sine's."""
    s = open_instr(rm)
    try:
        both_channels_running(s, root)
        settle(s, ":CHANnel2:DISPlay OFF", ":STOP")
        settle(s, ":CHANnel1:PROBe 10X")
        wait_frames(root, STOPPED_FRAMES)
        codes = channel_trace(s, 1)
        top = screen_columns(root)[1:SCREEN_COLUMNS]
        assert abs(codes.max() - CENTRE - AMP1 * CODES_PER_DIV) <= 2, f"read-out crest {codes.max() - CENTRE}"
        assert abs(top.max() - CENTRE - AMP1 * CODES_PER_DIV) <= 2, f"the screen's crest {top.max() - CENTRE}"
        expect_screen(root, codes, "10X chosen while stopped")
        vmax = float(s.query(":MEASure:VMAX? CHANnel1"))
        assert abs(vmax - 10 * AMP1) <= 0.04 * 10 * AMP1, f"VMAX {vmax}, the sine's {10 * AMP1} at 10X"
    finally:
        settle(s, ":CHANnel1:PROBe 1X", ":RUN", ":CHANnel1:SCALe 1")
        s.close()


def xy_extent(root):
    """The rows and columns of the X-Y square its figure covers (CH1's
    palette), as (rows, columns) spans in pixels."""
    area = pixels(root)[SQUARE_TOP:SQUARE_TOP + SQUARE_SIDE, SQUARE_LEFT:SQUARE_LEFT + SQUARE_SIDE]
    red, green, blue = area >> 16, (area >> 8) & 0xFF, area & 0xFF
    lit = (red == 0) & (green == blue) & (blue > 0)
    rows, cols = np.flatnonzero(lit.any(axis=1)), np.flatnonzero(lit.any(axis=0))
    assert len(rows) and len(cols), "no X-Y figure"
    return rows[-1] - rows[0] + 1, cols[-1] - cols[0] + 1


def xy_rescaled_stopped(rm, root):
    """X-Y, stopped: a V/div change draws the figure again from the kept
    records at the new scale: its height follows CH2's codes and its width
    CH1's, as the read-out gives them (2 pixels a cell, 140 cells for the
    grid's 201 codes)."""
    s = open_instr(rm)
    per_code = SQUARE_SIDE / SQUARE_CODES

    def expect_figure(what):
        wait_frames(root, STOPPED_FRAMES)
        x, y = channel_trace(s, 1), channel_trace(s, 2)
        height, width = xy_extent(root)
        want_h, want_w = (y.max() - y.min()) * per_code, (x.max() - x.min()) * per_code
        print(f"  {what}: figure {width} x {height} pixels, the records {want_w:.0f} x {want_h:.0f}")
        assert abs(height - want_h) <= 6 and abs(width - want_w) <= 6, what

    try:
        both_channels_running(s, root)
        settle(s, ":DISPlay:TYPE XY12")
        wait_frames(root, 3)
        settle(s, ":STOP")
        expect_figure("stopped at 1 V/div")
        settle(s, ":CHANnel2:SCALe 0.2")
        expect_figure("CH2 at 0.2 V/div")
        settle(s, ":CHANnel1:SCALe 2")
        expect_figure("CH1 at 2 V/div")
    finally:
        settle(s, ":RUN", ":DISPlay:TYPE YT", ":CHANnel1:SCALe 1", ":CHANnel2:SCALe 1")
        s.close()


CASES = [channel_switched_before_stop, channel_switched_then_stop_trials, offset_back_with_stop_trials,
         persisted_then_rescaled_stopped,
         probe_changed_stopped, xy_rescaled_stopped]

if __name__ == "__main__":
    sys.exit(run_cases("stopped-screen-py-", SIGNALS, CASES, call=lambda case, rm, root, inst: case(rm, root)))
