"""The state explorer's model and oracles: what the screen in dev/fb0 shows of
each channel, and what the user must see, worked out with numpy from the
signals written to dev/signals (with their noise) and the settings: the
acquisition in force, each screen column's band of codes, the extremes a
record spans. Never from the instrument's answers (its labels, its
preamble)."""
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
# Rows of the board's 200-row picture each pane shows its 200 codes on.
PANE_RASTER_ROWS = {FULL: 200, STRIP: 60, ZOOMED: 140}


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
    band = None
    if isinstance(codes, tuple):  # a band per column (NaN: unknown): a row inside it is no line
        band = [np.asarray(b, dtype=float)[:COLUMNS] for b in codes]
        codes = np.where(np.isnan(band[1]), 0, band[1])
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
        if band is not None:
            top_row = centre - first - (band[1] - CENTRE) * scale - scale
            bottom_row = centre - first - (band[0] - CENTRE) * scale + scale
            flat = [y for y in wide if ((y >= top_row) & (y <= bottom_row))[area[y, :len(c)]].mean() > 0.5
                    and y not in beyond]
        else:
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


def overlay_boxes(px, shortest=30, longest=450, ragged=3):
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


# Panels drawn over the wave area, as (first row, end row, first column, end
# column) of the screen: the cursors' read-out and the counter's box.
CURSOR_PANEL = (40, 180, 38, 188)
COUNTER_BOX = (380, 433, 546, 677)
CURSOR_LABEL_COLUMNS = 16  # a time cursor's name beside its line


def foreign_pixels(px, channel):
    """Coloured pixels that are not the channel's (the other channel, math,
    references, marks): a cell drawn over by another trace hides this one's."""
    p = px & 0xFFFFFF
    r, g, b = (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF
    return (p != 0) & ~((r == g) & (g == b)) & ~channel_pixels(px, channel)


def hidden_pixels(px, cursors):
    """The pixels boxes and panels drawn over the wave area hide."""
    hidden = overlay_boxes(px)
    for r0, r1, c0, c1 in [COUNTER_BOX] + ([CURSOR_PANEL] if cursors else []):
        hidden[r0:r1, c0:c1] = True
    return hidden


def covered_columns(pane, band, blocked):
    """The wave columns where a `blocked` pixel (another trace, a box) lies in
    the rows, three to spare, the band's outer codes span in the pane: there a
    trace need not reach the band's ends."""
    row_c, height = pane
    scale = height / 200
    cols = np.arange(COLUMNS) + WAVE_LEFT
    top = np.clip(np.nan_to_num(row_c - (band.outer_hi - CENTRE) * scale, nan=0) - 3, 0, HEIGHT - 1)
    bottom = np.clip(np.nan_to_num(row_c - (band.outer_lo - CENTRE) * scale, nan=0) + 3, 0, HEIGHT - 1)
    rows = np.arange(HEIGHT)[:, None]
    span = (rows >= top[None, :].astype(int)) & (rows <= bottom[None, :].astype(int))
    return (blocked[:, cols] & span).any(axis=0)


class Signal:
    """One input's line of dev/signals, and its volts at a time of the board
    (noise aside: `noise` is the peak of the uniform noise added to each
    sample). A period starts at the sine's rising zero crossing, the rising
    edge of square and pulse, the minimum of the triangle; `phase` leads the
    board's time by that many periods."""

    def __init__(self, shape="sine", freq=1000.0, amp=1.0, offset=0.0, noise=0.0, duty=0.1, phase=0.0):
        self.shape, self.freq, self.amp, self.offset, self.noise = shape, freq, amp, offset, noise
        self.duty, self.phase = duty, phase

    def line(self, name):
        text = f"{name} {self.shape}"
        if self.shape != "dc":
            text += f" freq={self.freq:g} amp={self.amp:g}"
        text += f" offset={self.offset:g}"
        if self.shape == "pulse":
            text += f" duty={self.duty:g}"
        if self.phase:
            text += f" phase={self.phase:g}"
        if self.noise:
            text += f" noise={self.noise:g}"
        return text

    def at(self, t):
        phase = (np.asarray(t) * self.freq + self.phase) % 1.0
        if self.shape == "dc":
            return np.full(np.shape(t), self.offset)
        if self.shape == "sine":
            return self.offset + self.amp * np.sin(2 * np.pi * phase)
        if self.shape == "square":
            return self.offset + np.where(phase < 0.5, self.amp, -self.amp)
        if self.shape == "pulse":
            return self.offset + np.where(phase < self.duty, self.amp, -self.amp)
        # triangle: rising from -amp at phase 0 to +amp at 0.5
        return self.offset + self.amp * np.where(phase < 0.5, 4 * phase - 1, 3 - 4 * phase)

    def extremes(self):
        if self.shape == "dc":
            return self.offset, self.offset
        return self.offset - self.amp - self.noise, self.offset + self.amp + self.noise

    def mean(self):
        if self.shape == "pulse":
            return self.offset + self.amp * (2 * self.duty - 1)
        return self.offset

    def periodic(self):
        return self.shape != "dc" and self.amp > 0 and self.freq > 0

    def describe(self):
        return self.line("")

    def __repr__(self):
        extra = "".join(f", {k}={getattr(self, k)!r}" for k, d in (("duty", 0.1), ("phase", 0.0))
                        if getattr(self, k) != d)
        return (f"Signal({self.shape!r}, {self.freq!r}, {self.amp!r}, {self.offset!r}, {self.noise!r}{extra})")


def write_signals(root, signals):
    """signals: {"ch1": Signal, "ch2": Signal} written as dev/signals."""
    text = "".join(sig.line(name) + "\n" for name, sig in signals.items())
    path = os.path.join(root, "dev", "signals")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


# --- the model: what the user must see, from the signals and the settings ------------------------
# The wave area's geometry and the record's scale, as the drawing and the
# read-out lay them out (never read from the instrument).
DIV_COLUMNS = 50  # screen columns a division: 14 divisions over 700 columns
CENTRE_COLUMN = 350  # the trigger's column at time offset 0
SHOWN = (27, 227)  # codes drawn; a column whose ends both lie beyond one edge is blank
ADC = (0, 255)  # codes an acquisition holds
ADC_RATE = 1e9  # samples a second at the most
DRAWN_PER_COLUMN = 10  # samples a screen point shows at the most
DEPTHS = {"7K": 7000, "70K": 70000, "AUTO": 7_000_000}  # samples of a record (the automatic one at its cap)
ALIAS = 0.4  # periods a drawn sample step above which the trace is an alias of the signal
TOL_CODES = 1.5  # the drawing's rounding and the record's steps of one code
RING_SHARE = 0.12  # of a step: the sin(x)/x interpolation's overshoot (Gibbs' 9 % and a code's rounding)
RING_SAMPLES = 4  # samples on each side of a step the interpolation's ringing reaches
AVERAGES_COUNTED = 16  # acquisitions an average is judged over at the most (it builds up after a change)


def on(s, key):
    return s.get(key) in (1.0, "1", "ON")


def probe(s, ch):
    return float(str(s.get(f"CHAN{ch}:PROB", "1X")).rstrip("X"))


class Vertical:
    """A channel's mapping of volts at the input to codes: the position code,
    volts a division at the input (the probe's V/div over its ratio), the
    sign (inverted: mirrored about the position)."""

    def __init__(self, s, ch):
        self.vdiv, self.ratio = s[f"CHAN{ch}:SCAL"], probe(s, ch)
        self.tip = self.vdiv / self.ratio
        self.pos = CENTRE + s.get(f"CHAN{ch}:OFFS", 0.0) / self.vdiv * CODES_PER_DIV
        self.sign = -1.0 if on(s, f"CHAN{ch}:INV") else 1.0
        self.coupling = s.get(f"CHAN{ch}:COUP")

    def volts(self, code):
        """A code of the trace shown in the channel's volts (the probe's)."""
        return (np.asarray(code, dtype=float) - self.pos) * self.vdiv / CODES_PER_DIV


def _input(sig, coupling):
    """The signal as the channel takes it: AC takes its mean away, GND shows 0 V."""
    if coupling == "GND":
        return Signal("dc", sig.freq, 0.0, 0.0)
    if coupling == "AC":
        return Signal(sig.shape, sig.freq, sig.amp, sig.offset - sig.mean(), sig.noise, sig.duty, sig.phase)
    return sig


def trigger_time(signals, s):
    """The board's time of the trigger (within the source's period) when the
    settings hold an edge trigger the signal fires; else None and why."""
    if s.get("TRIG:MODE") != "EDGE":
        return None, "trigger type"
    if not (on(s, "CHAN1:DISP") or on(s, "CHAN2:DISP")):
        return None, "no channel on"  # nothing acquires: a sweep waits
    n = {"CHANnel1": 1, "CHANnel2": 2}.get(s.get("TRIG:SOUR"))
    if n is None:
        return None, "trigger source"
    sig = _input(signals[f"ch{n}"], s.get(f"CHAN{n}:COUP"))
    if not sig.periodic():
        return None, "no edges"
    if s.get("TRIG:COUP") != "DC" or on(s, f"CHAN{n}:INV"):
        return None, "trigger coupling or invert"
    level = s.get("TRIG:LEV", 0.0) / probe(s, n)
    lo, hi = sig.offset - sig.amp, sig.offset + sig.amp
    if not lo + 0.1 * (hi - lo) < level < hi - 0.1 * (hi - lo):
        return None, "level outside the swing"
    fine = np.linspace(0.0, 1.0 / sig.freq, 20001)
    v = sig.at(fine)
    if s.get("TRIG:SLOP") == "NEGative":
        i = np.flatnonzero((v[:-1] > level) & (v[1:] <= level))
    else:
        i = np.flatnonzero((v[:-1] < level) & (v[1:] >= level))
    if not len(i):
        return None, "level outside the swing"
    # The crossing lies between two points of the grid (a 20000th of a period:
    # 50 ns at 1 kHz, five columns at 0.5 us/div), halved down to a picosecond.
    a, b = fine[i[0]], fine[i[0] + 1]
    below = (lambda x: sig.at(x) > level) if s.get("TRIG:SLOP") == "NEGative" else (lambda x: sig.at(x) < level)
    while b - a > 1e-12:
        mid = (a + b) / 2
        a, b = (mid, b) if below(mid) else (a, mid)
    return b, None


def trigger_jitter(signals, s):
    """Seconds the trigger may stand off the set level's crossing: the
    comparator's level steps (a code and a half) over the source's slope there."""
    n = {"CHANnel1": 1, "CHANnel2": 2}.get(s.get("TRIG:SOUR"))
    sig = signals[f"ch{n}"]
    t0, _ = trigger_time(signals, s)
    h = 1e-4 / sig.freq
    slope = abs(sig.at(t0 + h) - sig.at(t0 - h)) / (2 * h)
    step = 1.5 * s[f"CHAN{n}:SCAL"] / probe(s, n) / CODES_PER_DIV + sig.noise
    return step / slope if slope > 0 else np.inf


class Acquisition:
    """An acquisition the model holds: the signals and the settings it was
    taken at (stopped: the one before STOP, redrawn by the settings now)."""

    def __init__(self, signals, s):
        self.signals = dict(signals)
        self.s = dict(s)
        self.tdiv = s["TIM:SCAL"]
        self.toffs = s.get("TIM:OFFS") or 0.0
        depth = DEPTHS.get(str(s.get("ACQ:DEPT")), 7000)
        self.rate = min(ADC_RATE, depth / (14 * self.tdiv))
        self.mode = s.get("ACQ:TYPE")
        self.t0, self.free = trigger_time(signals, s)
        self.jitter = trigger_jitter(signals, s) if self.t0 is not None else 0.0
        src = {"CHANnel1": "ch1", "CHANnel2": "ch2"}.get(s.get("TRIG:SOUR"))
        self.source = signals.get(src) if src else None
        # The channels bus traffic drives: their square is the line's extremes, its bits are not.
        bus = signals.get("bus")
        self.bus_lines = {f"ch{n}" for n in bus.channels()} if bus is not None else set()
        self.bus_source = src in self.bus_lines
        self.vert = {ch: Vertical(s, ch) for ch in (1, 2)}

    def phase_known(self, ch):
        """The board's time of the trigger for CH`ch`: the source's, or that of
        a channel whose frequency is a whole multiple of the source's."""
        if self.t0 is None or self.bus_source or f"ch{ch}" in self.bus_lines:
            return False
        sig = self.signals[f"ch{ch}"]
        if not sig.periodic() or sig is self.source:
            return True
        k = sig.freq / self.source.freq
        return abs(k - round(k)) < 1e-9 and round(k) >= 1


class Band:
    """Per column of a pane: the codes every column must cover (inner, NaN
    where nothing is certain) and those it may reach (outer, NaN where the
    model does not judge), the noise's peak in codes, and why a column is not
    judged."""

    def __init__(self, inner_lo, inner_hi, outer_lo, outer_hi, noise, why=None, miss=0.0):
        self.inner_lo, self.inner_hi, self.outer_lo, self.outer_hi = inner_lo, inner_hi, outer_lo, outer_hi
        self.noise, self.why, self.miss = noise, why, miss


def _sliding(values, width, op):
    """`op` (np.maximum or np.minimum) over each run of `width` values, in
    linear time: each run spans at most two blocks of `width`, whose running
    extremes from their end and from their start it joins."""
    values = np.asarray(values, dtype=float)
    n = len(values)
    width = max(1, min(int(width), n))
    blocks = np.full(-(-n // width) * width, -np.inf if op is np.maximum else np.inf)
    blocks[:n] = values
    blocks = blocks.reshape(-1, width)
    ahead = op.accumulate(blocks, axis=1).ravel()
    behind = op.accumulate(blocks[:, ::-1], axis=1)[:, ::-1].ravel()
    i = np.arange(n - width + 1)
    return op(behind[i], ahead[i + width - 1])


def column_band(acq, s, ch, tdiv, centre):
    """The band of codes of CH`ch` per column of a pane of `tdiv` seconds a
    division whose centre column stands `centre` seconds from the trigger:
    the signal as acquired (sampled at the acquisition's rate, each column
    drawn from at most ten samples joined to its neighbours, averaged or
    peak-detected as the mode says) and drawn by the settings now."""
    was, now = acq.vert[ch], Vertical(s, ch)
    sig = _input(acq.signals[f"ch{ch}"], was.coupling)
    dt = tdiv / DIV_COLUMNS
    t = centre + (np.arange(COLUMNS) - CENTRE_COLUMN) * dt
    ts = max(dt / DRAWN_PER_COLUMN, 1.0 / acq.rate)
    peak = acq.mode == "PEAKdetect"
    if peak:
        ts = 1.0 / ADC_RATE
    jitter = ts + dt / 2 + acq.jitter
    if tdiv < acq.tdiv * (1 - 1e-9):
        jitter += 2 * dt  # a record re-windowed finer places its trigger to within two points
    noise = sig.noise
    if acq.mode == "AVERage":
        count = min(float(acq.s.get("ACQ:AVER") or 1), AVERAGES_COUNTED)
        noise = min(noise, 4 * noise / np.sqrt(3 * count))
    lo_all, hi_all = (sig.offset, sig.offset) if not sig.periodic() else (sig.offset - sig.amp, sig.offset + sig.amp)
    nan = np.full(COLUMNS, np.nan)
    why = None
    rings = sig.periodic() and sig.shape in ("square", "pulse") and 1.0 / acq.rate > dt
    ring = RING_SHARE * (hi_all - lo_all)
    if not sig.periodic():
        inner_lo, inner_hi, outer_lo, outer_hi = (np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all),
                                                  np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all))
    elif not peak and sig.freq * ts > ALIAS:
        why = "aliased"
        inner_lo, inner_hi, outer_lo, outer_hi = nan, nan, np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all)
    elif not acq.phase_known(ch):
        why = "phase free: " + (acq.free or ("bus traffic" if acq.bus_lines else "not locked to the trigger"))
        inner_lo, inner_hi, outer_lo, outer_hi = nan, nan, np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all)
    elif acq.mode == "AVERage" and sig.freq * (acq.jitter + ts) > 0.05:
        # Acquisitions a share of a period apart average to something between the extremes.
        why = "an average of a wandering phase"
        inner_lo, inner_hi, outer_lo, outer_hi = nan, nan, np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all)
    elif sig.freq * dt >= 1.0:
        # Every column spans a period or more, wherever it starts.
        inner_lo, inner_hi, outer_lo, outer_hi = (np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all),
                                                  np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all))
    elif sig.freq * jitter >= 0.5:
        why = "phase free: the trigger's allowance spans half a period"
        inner_lo, inner_hi, outer_lo, outer_hi = nan, nan, np.full(COLUMNS, lo_all), np.full(COLUMNS, hi_all)
    else:
        h = min(dt / 8, 1.0 / (64 * sig.freq))
        m = max(1, int(np.ceil(dt / h)))
        h = dt / m
        pad = int(np.ceil((jitter + ts + dt) / h)) + 2
        k = np.arange(-pad, COLUMNS * m + pad)
        g = sig.at(acq.t0 + t[0] + k * h)
        first = pad + np.arange(COLUMNS) * m  # index of each column's time in g
        steps = int(np.ceil(jitter / h))
        g_in = g
        if acq.mode == "AVERage":  # acquisitions up to the allowance apart, averaged
            g_in = np.convolve(g, np.full(2 * steps + 1, 1.0 / (2 * steps + 1)), mode="same")
        wmax, wmin = _sliding(g_in, m + 1, np.maximum), _sliding(g_in, m + 1, np.minimum)
        # Every shift within the allowance: a column's certain band is what
        # its window covers wherever the trigger stands (a few shifts only
        # missed a crest between them, as a steep trace's trough).
        at = first - m // 2 - steps
        inner_hi = _sliding(wmax, 2 * steps + 1, np.minimum)[at]
        inner_lo = _sliding(wmin, 2 * steps + 1, np.maximum)[at]
        wide = m + 2 * steps + 2 * int(np.ceil(ts / h)) + 1
        omax, omin = _sliding(g, wide, np.maximum), _sliding(g, wide, np.minimum)
        at = first - wide // 2
        outer_hi, outer_lo = omax[at], omin[at]
        if rings:
            # Fewer samples than columns: the sin(x)/x curve through a step's
            # samples rings on each side of it, its lobes a sample apart.
            step = (outer_hi - outer_lo) > 0.5 * (hi_all - lo_all)
            reach = int(np.ceil(RING_SAMPLES / (acq.rate * dt)))
            # Each column within `reach` of a step ("full", cut to the pane: a reach wider than the pane
            # too, as a stopped record's samples drawn far apart at a faster time base).
            near = np.convolve(step, np.ones(2 * reach + 1))[reach:reach + COLUMNS] > 0
            outer_hi, outer_lo = np.where(near, outer_hi + ring, outer_hi), np.where(near, outer_lo - ring, outer_lo)
            inner_hi, inner_lo = np.where(near, inner_hi - ring, inner_hi), np.where(near, inner_lo + ring, inner_lo)
    if why and rings:
        # A step the model cannot place may stand in any column, and ring there.
        outer_hi, outer_lo = outer_hi + ring, outer_lo - ring
    miss = 0.0
    if sig.periodic() and not peak and sig.shape in ("sine", "triangle"):
        # The drawn samples may miss a crest by this much.
        miss = sig.amp * (1 - np.cos(np.pi * min(0.5, sig.freq * ts))) if sig.shape == "sine" \
            else 2 * sig.amp * sig.freq * ts
        inner_hi, inner_lo = inner_hi - miss, inner_lo + miss
    a, b, c, d = (drawn_codes(acq, s, ch, v) for v in (inner_lo, inner_hi, outer_lo, outer_hi))
    if now.sign < 0:  # drawn upside down: the band's ends swap
        a, b, c, d = b, a, d, c
    # A record redrawn at a finer V/div than it was taken at scales its own
    # rounding (half a code of its own) with it: beyond the half code the
    # tolerance holds for it, by the ratio less one.
    kept = 0.5 * max(0.0, was.tip / now.tip - 1.0)
    inner_lo, inner_hi, outer_lo, outer_hi = a + kept, b - kept, c - kept, d + kept
    # Columns outside the acquired window hold nothing the model knows.
    start, end = acq.toffs - 7 * acq.tdiv, acq.toffs + 7 * acq.tdiv
    outside = (t < start - dt) | (t > end + dt)
    for arr in (inner_lo, inner_hi, outer_lo, outer_hi):
        arr[outside] = np.nan
    return Band(inner_lo, inner_hi, outer_lo, outer_hi, noise * CODES_PER_DIV / now.tip, why,
                miss * CODES_PER_DIV / now.tip)


def mean_points(acq, band):
    """The band of a record whose points are means of their column's samples
    (averaged or high resolution): at an edge (a column whose samples span more
    than a code's rounding and the noise) a point may stand anywhere between
    the column's extremes, so nothing there is certain (the band in place)."""
    if acq.mode in ("AVERage", "HRESolution"):
        edge = band.outer_hi - band.outer_lo > 3 + band.noise
        band.inner_hi = np.where(edge, np.nan, band.inner_hi)
        band.inner_lo = np.where(edge, np.nan, band.inner_lo)
    return band


def number(answer):
    """A reading's number, None for none ("*" or text)."""
    try:
        return float(answer)
    except ValueError:
        return None


def drawn_codes(acq, s, ch, v):
    """Volts at the input as codes: as acquired (held in the ADC's range),
    redrawn by the settings now."""
    was, now = acq.vert[ch], Vertical(s, ch)
    c = np.clip(was.pos + was.sign * np.asarray(v, dtype=float) * CODES_PER_DIV / was.tip, *ADC)
    return now.pos + now.sign * was.sign * (c - was.pos) * was.tip / now.tip


def extreme_codes(acq, s, ch):
    """The codes of the signal's lowest and highest values (noise aside)."""
    sig = _input(acq.signals[f"ch{ch}"], acq.vert[ch].coupling)
    ends = drawn_codes(acq, s, ch, [sig.offset - sig.amp, sig.offset + sig.amp] if sig.periodic()
                       else [sig.offset, sig.offset])
    return min(ends), max(ends)


def judge_columns(band, hi, lo=None, shown=SHOWN, step=0.0):
    """Columns whose top `hi` or bottom `lo` (codes, -1 blank, -2 hidden)
    stand outside what the band allows (`step`: the codes a row of the
    drawing spans): (bad column indices, columns judged).
    Codes are held in `shown`; a column the band puts wholly beyond one edge
    is not judged (blank or at the edge)."""
    lo_lim, hi_lim = shown
    tol = band.noise + TOL_CODES + step
    known = ~np.isnan(band.outer_hi) & (hi != -2)
    beyond = (band.outer_lo > hi_lim) | (band.outer_hi < lo_lim)
    known &= ~beyond
    top_max = np.clip(band.outer_hi + tol, lo_lim, hi_lim)
    bot_min = np.clip(band.outer_lo - tol, lo_lim, hi_lim)
    # The area's edge rows may hold its frame: a trace held there stands up to two codes inside.
    top_min = np.clip(np.where(np.isnan(band.inner_hi), -np.inf, band.inner_hi - tol), lo_lim, hi_lim - 2)
    bot_max = np.clip(np.where(np.isnan(band.inner_lo), np.inf, band.inner_lo + tol), lo_lim + 2, hi_lim)
    # A column that must show something (its certain band on the screen).
    must = ~np.isnan(band.inner_hi) & (band.inner_hi >= lo_lim + tol) & (band.inner_lo <= hi_lim - tol)
    blank = hi < 0
    # A flat trace on a grid row loses single columns to the grid's dots: a
    # column missing counts in a run of three or more (a hidden one tells nothing).
    missing = (hi == -1) & must
    run = missing & (np.convolve(missing, np.ones(5), mode="same") >= 3)
    off = (hi > top_max + 0.5) | (hi < top_min - 0.5)
    if lo is not None:
        off |= (lo < bot_min - 0.5) | (lo > bot_max + 0.5)
    bad = known & (run | (~blank & off))
    return np.flatnonzero(bad), int(known.sum())
