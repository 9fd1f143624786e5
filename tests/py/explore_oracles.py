"""The state explorer's oracles: what the screen in dev/fb0 shows of each
channel, the read-out's record in volts and times, and the applied signal
computed with numpy from the line written to dev/signals. Each is worked out
here from the pixels, the preamble and the signal's own parameters, never from
the instrument's code."""
import os

import numpy as np

WIDTH, HEIGHT = 800, 480
WAVE_LEFT = 30  # the wave area's first screen column
COLUMNS = 700  # points of a NORMal read-out, one a column
CENTRE, CODES_PER_DIV = 127, 25
VISIBLE = 99  # codes from the centre the wave area shows
SCREEN_COLUMNS = 615  # wave-area columns left of the menu and its tab
# Panes of the screen as (row of the centre code, rows of 200 codes).
FULL, STRIP, ZOOMED = (233, 400), (93, 120), (305, 280)


def read_screen(root):
    """The frame buffer as rows of 0x00RRGGBB."""
    with open(os.path.join(root, "dev", "fb0"), "rb") as f:
        data = f.read(WIDTH * HEIGHT * 4)
    return np.frombuffer(data, dtype="<u4").reshape(HEIGHT, WIDTH)


def channel_pixels(px, channel):
    """The pixels a channel's intensity palette paints (colour grading off):
    CH1 shades of cyan (no red, green = blue), CH2 shades of yellow (no blue,
    red = green). Labels and marks have their own colours, off these."""
    px = px & 0xFFFFFF
    r, g, b = (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF
    if channel == 1:
        return (r == 0) & (g == b) & (b > 0)
    return (b == 0) & (r == g) & (r > 0)


LEVEL_BOX_ROWS = 20  # a level line's value box: 19 rows and its edge
BOX_FLIP_ROW = 410  # a line below this row has its box above it


LINE_BEYOND_DATA = 30  # columns without data a flat trace's row may cover


def screen_extent(px, channel, pane=FULL, codes=None):
    """Per wave-area column the highest and the lowest code the channel's
    colour covers in `pane`, -1 where the column shows none of it, -2 where a
    level line's value box hides it, or the line itself hides all the column
    shows of the record. Rows the colour covers over a third of
    the width are a level line, not a trace, unless the record (`codes`, when
    given) lies on that row in most of the columns the row covers (a flat
    trace) or the row is one of four or more such rows in a block (the band
    of a signal too fine for the columns); a row that runs on where the
    record has no data is a line all the same. A level line whose value is shown
    starts right of the value's black box, which the value's text in the
    channel's colour fills."""
    centre, height = pane
    first = centre - height // 2
    area = channel_pixels(px[first:first + height, WAVE_LEFT:WAVE_LEFT + COLUMNS], channel).copy()
    scale = height / 200
    wide = np.flatnonzero(area[:, :SCREEN_COLUMNS].sum(axis=1) > SCREEN_COLUMNS // 3)
    block = np.split(wide, np.flatnonzero(np.diff(wide) != 1) + 1) if len(wide) else []
    # A row that runs on over columns without data (a position line shown for
    # a while after a change) is a line, whatever lies beside it.
    c = None if codes is None else np.asarray(codes, dtype=float)[:COLUMNS]
    beyond = [] if c is None else [y for y in wide if (area[y, :len(c)] & (c <= 0)).sum() > LINE_BEYOND_DATA]
    wide = np.union1d(np.concatenate([b for b in block if len(b) < 4] or [np.array([], dtype=int)]),
                      beyond).astype(int)
    boxed = np.zeros(COLUMNS, dtype=bool)
    for y in wide:
        start = int(np.argmax(area[y]))
        if start > WAVE_LEFT // 3:
            top = y + 1 if first + y < BOX_FLIP_ROW else y - LEVEL_BOX_ROWS
            area[max(0, top):max(0, top + LEVEL_BOX_ROWS), :start] = False
            boxed[:start] = True
    if c is not None:
        row = np.where(c > 0, centre - first - (c - CENTRE) * scale, -height)
        flat = [y for y in wide if (np.abs(row[:len(c)][area[y, :len(c)]] - y) <= scale).mean() > 0.5
                and y not in beyond]
        wide = np.setdiff1d(wide, flat)
    area[wide] = False
    if c is not None and len(wide):
        # A column whose crest lies on a level line's row, and that shows
        # nothing else, is hidden by the line.
        near = np.abs(row[:, None] - wide[None, :]).min(axis=1) <= scale + 1
        boxed[:len(c)] |= near & ~area[:, :len(c)].any(axis=0)
    rows = np.arange(height)[:, None]
    top = np.where(area, rows, height).min(axis=0)
    bottom = np.where(area, rows, -1).max(axis=0)
    hi = CENTRE + np.round((centre - first - top) / scale).astype(int)
    lo = CENTRE + np.round((centre - first - bottom) / scale).astype(int)
    shown = top < height
    return np.where(boxed, -2, np.where(shown, hi, -1)), np.where(boxed, -2, np.where(shown, lo, -1))


def overlay_boxes(px, shortest=30, longest=350, ragged=3):
    """The pixels the boxes drawn over the wave area (messages, read-outs)
    hide: a box is a pair of solid grey edges over the same columns (their
    ends within `ragged` columns: corners may be cut), each a run of one grey
    over `shortest`..`longest` columns (the grid is dotted, its frame
    longer)."""
    hidden = np.zeros(px.shape, dtype=bool)
    p = px & 0xFFFFFF
    r, g, b = (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF
    grey = (r == g) & (g == b) & (r > 0x40)
    runs = []
    for y in range(HEIGHT):
        row = np.concatenate(([0], (grey[y] & (p[y] == np.roll(p[y], 1))).astype(np.int8), [0]))
        starts, ends = np.flatnonzero(np.diff(row) == 1), np.flatnonzero(np.diff(row) == -1)
        runs += [(y, x0 - 1, x1) for x0, x1 in zip(starts, ends) if shortest <= x1 - x0 <= longest]
    for i, (y, x0, x1) in enumerate(runs):
        for y2, x2, x3 in runs[i + 1:]:
            if y2 > y + 1 and abs(x2 - x0) <= ragged and abs(x3 - x1) <= ragged:
                hidden[y:y2 + 1, min(x0, x2):max(x1, x3) + 1] = True
    return hidden


def compare_screen(codes, px, channel, pane, slack=30):
    """Faults between a NORMal read-out (codes, 0 for a column without data)
    and the channel's trace on the screen: columns one shows and the other
    does not, and columns whose crest stands away from the data's by more
    than the vector to the neighbours and two codes. An empty list when they
    agree (a few columns hidden by the grid's labels are allowed)."""
    hi, _ = screen_extent(px, channel, pane, codes)
    top = hi[1:SCREEN_COLUMNS]
    c = np.asarray(codes, dtype=int)
    here = c[1:SCREEN_COLUMNS]
    data = (here > 0) & (np.abs(here - CENTRE) < VISIBLE) & (np.abs(here - CENTRE) > 3)
    on = top >= 0
    # Columns whose crest a box drawn over the trace hides are not compared.
    centre, height = pane
    rows = np.clip(np.round(centre - (here - CENTRE) * height / 200).astype(int), 0, HEIGHT - 1)
    cols = np.arange(1, SCREEN_COLUMNS) + WAVE_LEFT
    data &= ~overlay_boxes(px)[rows, cols] & (top != -2)
    # Where both traces cross a cell it takes the colour of the one drawn on
    # top: a crest on a row the other channel's colour covers (its band of a
    # fast signal, say) is hidden under it.
    other = channel_pixels(px, 3 - channel)
    data &= ~(other[rows, cols] | other[np.clip(rows - 1, 0, HEIGHT - 1), cols]
              | other[np.clip(rows + 1, 0, HEIGHT - 1), cols])
    faults = []
    missing = int((data & ~on).sum())
    extra = int((on & (here == 0)).sum())
    if missing + extra > slack:
        faults.append(f"CH{channel}: the screen shows {int(on.sum())} columns, the data {int(data.sum())} "
                      f"({missing} missing, {extra} without data)")
    near = np.maximum(np.abs(here - c[:SCREEN_COLUMNS - 1]), np.abs(c[2:SCREEN_COLUMNS + 1] - here)) + 2
    off = data & on & (np.abs(top - here) > near)
    if int(off.sum()) > slack:
        at = np.flatnonzero(off)[:5] + 1
        faults.append(f"CH{channel}: {int(off.sum())} columns of the screen stand away from the data "
                      f"(columns {at.tolist()}: screen {top[at - 1].tolist()}, data {c[at].tolist()})")
    return faults


def preamble(text):
    f = [float(v) for v in text.strip().split(",")]
    return {"points": int(f[2]), "xinc": f[4], "xorg": f[5], "xref": f[6], "yinc": f[7], "yorg": f[8],
            "yref": f[9]}


def record_volts(codes, pre):
    """Times and volts of a NORMal read-out's columns with data."""
    c = np.asarray(codes, dtype=float)
    t = pre["xorg"] + pre["xinc"] * np.arange(len(c))
    keep = c > 0
    return t[keep], (c[keep] - pre["yref"] - pre["yorg"]) * pre["yinc"], c[keep]


class Signal:
    """One input's line of dev/signals, and its volts at a time (no noise)."""

    def __init__(self, shape="sine", freq=1000.0, amp=1.0, offset=0.0, noise=0.0):
        self.shape, self.freq, self.amp, self.offset, self.noise = shape, freq, amp, offset, noise

    def line(self, name):
        text = f"{name} {self.shape}"
        if self.shape != "dc":
            text += f" freq={self.freq:g} amp={self.amp:g}"
        text += f" offset={self.offset:g}"
        if self.noise:
            text += f" noise={self.noise:g}"
        return text

    def at(self, t):
        phase = (np.asarray(t) * self.freq) % 1.0
        if self.shape == "dc":
            return np.full(np.shape(t), self.offset)
        if self.shape == "sine":
            return self.offset + self.amp * np.sin(2 * np.pi * phase)
        if self.shape == "square":
            return self.offset + np.where(phase < 0.5, self.amp, -self.amp)
        # triangle: rising from -amp at phase 0 to +amp at 0.5
        return self.offset + self.amp * np.where(phase < 0.5, 4 * phase - 1, 3 - 4 * phase)

    def extremes(self):
        if self.shape == "dc":
            return self.offset, self.offset
        return self.offset - self.amp - self.noise, self.offset + self.amp + self.noise

    def describe(self):
        return self.line("")


def write_signals(root, signals):
    """signals: {"ch1": Signal, "ch2": Signal} written as dev/signals."""
    text = "".join(sig.line(name) + "\n" for name, sig in signals.items())
    path = os.path.join(root, "dev", "signals")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def rising_crossings(t, v, level):
    """Times where v crosses `level` upwards, linearly interpolated."""
    i = np.nonzero((v[:-1] < level) & (v[1:] >= level))[0]
    return t[i] + (level - v[i]) / (v[i + 1] - v[i]) * (t[i + 1] - t[i])
