"""The state explorer's math, spectrum and multi-scope rules (a mixin of
explore_machine.Explorer).

- The math trace: from the model's bands of CH1 and CH2 (what their screen
  traces hold, column by column, as explore_oracles works them out), each
  byte read in its channel's volts and combined as the math function does
  (sum, difference, product, quotient; the expressions of the same), then
  drawn at the math channel's volts a division and position, held in the
  screen's codes. Judged on the screen (the red trace's top and bottom per
  column) and in WAVeform:DATA? of MATH (each column's top); a malformed
  expression refused, the one shown kept.
- The spectrum (8K to 64K points, the whole half-spectrum or a span about
  the peak): the model's record of the source (the signal sampled at the
  FFT's rate, through the ADC's codes at the settings it was taken at, read
  in the channel's volts now: a probe changed while stopped relabels them)
  windowed as the math function defines its windows and transformed with
  numpy; the largest peak's frequency (within a column of the spectrum and a
  bin) and its level in Vrms or dBVrms (within a dB) against mark 1 of the
  automatic marks (FUNCtion:FFT:MARK:DATA?).
- Multi-scope: each channel an oscilloscope of its own (its time base, its own
  trigger at its level with the slope in force), in its pane of the split
  screen; a stopped record redrawn by a setting changed while stopped, judged
  by the explorer's screen check on each pane.

Each check raises MathFault (math and spectrum) or the explorer's ScreenFault
(the panes); what the model cannot judge is counted by reason."""
import os
import struct
import sys

import numpy as np
from hypothesis import strategies as st
from hypothesis.stateful import rule

import explore_oracles as orc
from explore_settings import on, rolls, same
from scope_support import wait_until

# The split multi-scope panes: CH1's 200 codes on 200 screen rows about row
# 133, CH2's about row 341 (the lower frame, 8 rows below the upper one's
# end), each from 100 rows of the board's picture.
SPLIT_PANES = {1: (133, 200), 2: (341, 200)}
SPLIT_SHOWN = (36, 220)  # codes a split pane surely shows whole (its edge rows are the frames')
for _pane in SPLIT_PANES.values():
    orc.PANE_RASTER_ROWS.setdefault(_pane, 100)

MATH_RED = 0xFF0000  # the math trace's colour
MATH_CODES = (27, 227)  # a math code is held within these
SPAN_BINS = 60  # bins of a span about the peak
SPAN_EDGE_BINS = 6  # a span is centred no nearer the spectrum's ends
FFT_DB_SLACK = 1.0  # dB a peak's level may stand off the model's
# Each column of the spectrum shows the largest of its bins: a peak's
# frequency reads its column's first bin's.
FFT_COLUMNS = 700
FFT_RATE_FACTOR = {8192: 10, 16384: 100, 32768: 100, 65536: 100}  # FFT rate = 50 / (s/div) x this
MIN_SWING_CODES = 10  # a source swinging less is too coarse for a level in dB
OPS = {"ADD": "+", "SUBTract": "-", "MULTiply": "*", "DIVide": "/"}
EXPRESSIONS = {"CH1+CH2": ("+", 1, 2), "CH1-CH2": ("-", 1, 2), "CH1*CH2": ("*", 1, 2), "CH2-CH1": ("-", 2, 1)}
POINTS_KEYWORD = {8192: "8K", 16384: "16K", 32768: "32K", 65536: "64K"}


# Steps after which the model no longer knows the math set-up (its sources,
# marks and span are not read back): keys (the math menu's soft keys), resets,
# recalls and restarts.
FORGETS = ("press", "reset", "recall_file", "setup_block", "restart", "second_link_passes_key_operations", "autoset",
           "start_showing")


# Steps after which each multi-scope channel's trigger level is still known
# (the source's is read back; the other's moves with its channel's settings).
KEEPS_LEVELS = ("multi_scope_stopped", "apply_signal", "run_stop", "language", "waveform_mode",
                "sweep_after_signal_change", "set_trigger", "set_display", "set_cursor", "set_acquire", "save_file",
                "pass_fail_template", "record", "math_trace", "spectrum", "set_horizontal", "set_math")
S = orc.Signal
MULTI_SCOPE_SIGNALS = [(S("sine", 1000.0, 1.5, 0.0), S("square", 5000.0, 1.0, 0.5)),
                       (S("triangle", 2000.0, 1.0, 0.3, 0.05), S("sine", 20000.0, 0.8, -0.2)),
                       (S("square", 500.0, 1.2, -0.3), S("triangle", 10000.0, 1.5, 0.0))]
MULTI_SCOPE_TIME_BASES = [(2e-4, 5e-5), (1e-3, 2e-4), (5e-5, 1e-3), (2e-4, 2e-4), (5e-4, 2e-5)]


# The open faults these rules found (explore_kept.OPEN), judged only where asked
# (EXPLORE_JUDGE_OPEN=1, or replaying the open sequences): elsewhere each is
# counted as not judged, so walks go past them to find others.
JUDGE_OPEN = [os.environ.get("EXPLORE_JUDGE_OPEN") == "1"]


class MathFault(AssertionError):
    """The math trace or the spectrum is not the model's."""


def fft_window(name, n):
    """The math function's windows (2 pi i / (n - 1))."""
    a = 2 * np.pi * np.arange(n) / (n - 1)
    return {"HAMMing": 0.54 - 0.46 * np.cos(a), "BMAN": 0.42 - 0.5 * np.cos(a) + 0.08 * np.cos(2 * a),
            "RECTangular": np.ones(n), "HANNing": 0.5 - 0.5 * np.cos(a)}[name]


def fft_rate(acq, points):
    """The FFT record's sample rate: 50 points a division times the length's
    factor, at most the ADC's, read every whole step of the rate in force."""
    want = min(orc.ADC_RATE, 50.0 / acq.tdiv * FFT_RATE_FACTOR[points])
    step = max(1, int(acq.rate / want + 1e-9))
    return acq.rate / step


def combine(op, a, b):
    """Interval arithmetic: the values `op` gives of x in a, y in b (each a
    pair of arrays, low and high); NaN where it cannot tell (a quotient
    whose divisor may be 0)."""
    (alo, ahi), (blo, bhi) = a, b
    if op == "+":
        return alo + blo, ahi + bhi
    if op == "-":
        return alo - bhi, ahi - blo
    if op == "*":
        corners = np.array([alo * blo, alo * bhi, ahi * blo, ahi * bhi])
        return corners.min(axis=0), corners.max(axis=0)
    with np.errstate(divide="ignore", invalid="ignore"):
        corners = np.array([alo / blo, alo / bhi, ahi / blo, ahi / bhi])
    crosses = (blo <= 0) & (bhi >= 0)
    lo, hi = corners.min(axis=0), corners.max(axis=0)
    return np.where(crosses, np.nan, lo), np.where(crosses, np.nan, hi)


def math_extent(px, hidden, pane=orc.FULL):
    """Per wave-area column the top and bottom code of the math trace in
    `pane` (-1 where it shows none), and whether each column holds other
    colours that may hide it (channels, marks, boxes; where it shows none, the
    grid's dots): the channels and the dots are drawn over the math trace."""
    centre, height = pane
    first = centre - height // 2
    area = px[first:first + height + 1, orc.WAVE_LEFT:orc.WAVE_LEFT + orc.COLUMNS] & 0xFFFFFF
    red = area == MATH_RED
    other = ((area != 0) & ~red) | hidden[first:first + height + 1, orc.WAVE_LEFT:orc.WAVE_LEFT + orc.COLUMNS]
    # The grid's dots are grey: not a cover; a grey line across the area (a
    # position line shown after a change, the frame) is.
    r, g, b = (area >> 16) & 0xFF, (area >> 8) & 0xFF, area & 0xFF
    grey = (r == g) & (g == b) & (area != 0)
    line = grey.sum(axis=1) > orc.SCREEN_COLUMNS // 3
    other &= ~grey | line[:, None]
    # The dots are drawn over the traces: a column showing no math may hold
    # a flat trace under them (a dotted row, the centre cross, the edge ticks).
    other |= grey & ~red.any(axis=0)[None, :]
    rows = np.arange(red.shape[0])[:, None]
    top = np.where(red, rows, red.shape[0]).min(axis=0)
    bottom = np.where(red, rows, -1).max(axis=0)
    scale = height / 200
    shown = top < red.shape[0]
    hi = np.where(shown, orc.CENTRE + np.round((centre - first - top) / scale), -1).astype(int)
    lo = np.where(shown, orc.CENTRE + np.round((centre - first - bottom) / scale), -1).astype(int)
    return hi, lo, other


class MathRules:
    """Rules and checks of the math trace, the spectrum and multi-scope."""

    math_state = None  # what the last math rule set up: a dict, or None where nothing is known
    ms_levels = None  # multi-scope: the trigger level of each channel known, {ch: volts}
    ms_offset2_moved = False  # multi-scope: CH2's time offset moved by the horizontal knob (no query reads it)

    # --- the math trace ----------------------------------------------------------------------------

    def math_on(self):
        """The math trace shown (KEY:MATH toggles it); False where it does not
        come on (X-Y, multi-scope, roll refuse it)."""
        if self.sc.ask("KEY:MATH:LED?") != "1":
            self.sc.write("KEY:MATH")
            self.sc.opc()
            self.sc.frames(2)
        return self.sc.ask("KEY:MATH:LED?") == "1"

    def math_position(self):
        """CHANnel5:POSition? (a 2-byte little-endian integer)."""
        self.sc.write(":CHANnel5:POSition?")
        raw = self.sc.a.read_raw()
        return struct.unpack("<h", raw[:2])[0]

    def after_math_step(self):
        self.sc.errors()  # a refused key shows a message, not the point here
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()

    def math_refused_here(self, s):
        return s.get("DISP:TYPE") != "YT" or on(s, "TIM:INDP") or on(s, "PF:ENAB") or rolls(s)

    @rule(function=st.sampled_from(sorted(OPS) + sorted(EXPRESSIONS)),
          sources=st.sampled_from([(1, 2), (2, 1), (1, 1)]), vdiv=st.sampled_from([0.5, 1.0, 2.0, 5.0]),
          position=st.sampled_from([127, 102, 152]),
          then=st.sampled_from(["run", "stop", "stop, CH1 V/div", "stop, CH2 probe", "stop, CH1 offset"]))
    def math_trace(self, function, sources, vdiv, position, then):
        """The math trace of the channels (an operation of two sources or an
        expression) at a volts a division and position of its own, shown;
        then maybe STOP and a channel setting changed while stopped (the math
        of the stopped records redrawn). Judged against the model's bands."""
        s = self.before
        if self.math_refused_here(s) or (self.stopped and s.get("MATH:MODE") == "FFT"):
            return
        if function in OPS:
            commands = [":FUNCtion:MATH:MODE MATH", f":FUNCtion:OPERation {function}"]
        else:
            commands = [":FUNCtion:MATH:MODE ADVance", f':FUNCtion:EXPRession "{function}"']
        self.sc.send(commands)
        if not self.math_on():
            self.after_math_step()
            return
        if function in OPS:  # the sources of the page shown, once the math menu is
            self.sc.write(f":FUNCtion:SOURce1 CHANnel{sources[0]};:FUNCtion:SOURce2 CHANnel{sources[1]}")
            self.sc.opc()
            got = (self.sc.ask(":FUNCtion:SOURce1?"), self.sc.ask(":FUNCtion:SOURce2?"))
            if got != (f"CHANnel{sources[0]}", f"CHANnel{sources[1]}"):
                raise MathFault(f"FUNCtion:SOURce1/2 CHANnel{sources[0]}/CHANnel{sources[1]}: read back {got}")
        self.sc.write(f":CHANnel5:SCALe {vdiv:g};:CHANnel5:POSition {position}")
        self.sc.opc()
        got = (orc.number(self.sc.ask(":CHANnel5:SCALe?")), self.math_position())
        if got[0] is None or not same(got[0], vdiv) or got[1] != position:
            raise MathFault(f"CHANnel5:SCALe {vdiv:g}, POSition {position}: read back {got}")
        errors = self.sc.unexpected()
        if errors:
            raise MathFault(f"the math trace of {function} {sources}: {errors}")
        self.after_math_step()
        self.math_state = {"function": function, "sources": sources if function in OPS else None,
                           "mode": self.before.get("MATH:MODE")}
        if then != "run":
            self.stopped_change_of(then)
        self.math_holds(self.before)

    @rule(text=st.sampled_from(["CH1+", "(CH1", "CH3", "CH1**CH2", "", "CH1)"]))
    def malformed_expression(self, text):
        """A malformed expression sent while an expression is shown: refused
        with an error, the expression and its trace kept."""
        state = self.math_state
        if state is None or state["mode"] != "ADVance":
            return
        self.sc.write(f':FUNCtion:EXPRession "{text}"')
        self.sc.opc()
        errors = self.sc.unexpected()
        if not errors:
            raise MathFault(f'FUNCtion:EXPRession "{text}": refused, yet no error')
        self.kept_but(self.before, (), f'FUNCtion:EXPRession "{text}"')
        self.math_holds(self.before)

    def stopped_change_of(self, then):
        """STOP, then one channel setting changed while stopped."""
        if not self.stopped:
            self.run_stop(":STOP")
        change = {"stop, CH1 V/div": ("CH1 V/div", 2.0 if self.before.get("CHAN1:SCAL") != 2.0 else 0.5),
                  "stop, CH2 probe": ("CH2 probe", "10X" if self.before.get("CHAN2:PROB") != "10X" else "1X"),
                  "stop, CH1 probe": ("CH1 probe", "10X" if self.before.get("CHAN1:PROB") != "10X" else "1X"),
                  "stop, CH1 offset": ("CH1 offset", 1.0 if self.before.get("CHAN1:OFFS") != 1.0 else -0.5),
                  "stop, CH1 invert": ("CH1 invert", "OFF" if on(self.before, "CHAN1:INV") else "ON"),
                  "stop, CH2 V/div": ("CH2 V/div", 0.5 if self.before.get("CHAN2:SCAL") != 0.5 else 2.0),
                  "stop, time base": ("time base", 1e-4 if self.before.get("TIM:SCAL") != 1e-4 else 5e-5),
                  "stop, time base 2": ("time base 2", 1e-3 if self.before.get("TIM:SCAL2") != 1e-3 else 2e-4),
                  "stop": None}[then]
        if change:
            self.set_one(change)

    def math_sources(self, s, first, second):
        """Per column the (low, high) volts each source's top and bottom byte
        may hold: ([tops of 1 and 2], [bottoms of 1 and 2], the columns a
        source may leave blank); None and why where the model cannot tell."""
        panes, why = self.screen_panes(s)
        if why:
            return None, why
        if s.get("TIM:MODE") != "MAIN":
            return None, "zoom"
        _, tdiv, centre = panes[0]
        tops, bottoms = [], []
        # A column whose source is not certain to hold a sample (a record of unknown phase, a stopped
        # one panned past its ends) may read 0, and its math 0 with it.
        blank = np.zeros(orc.COLUMNS, dtype=bool)
        for ch in (first, second):
            if not on(s, f"CHAN{ch}:DISP"):  # a source off reads its position: 0 V
                zero = np.zeros(orc.COLUMNS)
                tops.append((zero, zero))
                bottoms.append((zero, zero))
                continue
            band = orc.column_band(self.acq, s, ch, tdiv, centre)
            blank |= np.isnan(band.inner_hi) | np.isnan(band.inner_lo)
            # The math takes each source's record points: means at an averaged edge.
            band = orc.mean_points(self.acq, band)
            vert = orc.Vertical(s, ch)
            tol = band.noise + orc.TOL_CODES
            # A byte beyond the record's codes is held there: not told.
            beyond = (band.outer_hi > orc.ADC[1] - 1) | (band.outer_lo < orc.ADC[0] + 1)
            ohi = np.where(beyond, np.nan, band.outer_hi + tol)
            olo = np.where(beyond, np.nan, band.outer_lo - tol)
            ihi = np.where(np.isnan(band.inner_hi), olo, band.inner_hi - tol)
            ilo = np.where(np.isnan(band.inner_lo), ohi, band.inner_lo + tol)
            tops.append((vert.volts(np.minimum(ihi, ohi)), vert.volts(ohi)))
            bottoms.append((vert.volts(olo), vert.volts(np.maximum(ilo, olo))))
        return (tops, bottoms, blank), None

    def math_model(self, s, op, first, second, vdiv, pos):
        """The math trace's band per column in codes (a Band: inner the codes
        its top and bottom must reach, outer those they may), or None and why.
        Each column's top byte is the operation of the sources' top bytes, its
        bottom of their bottom bytes, the larger result drawn on top."""
        bands, why = self.math_sources(s, first, second)
        if why:
            return None, why
        (t1, t2), (b1, b2), blank = bands
        u = combine(op, t1, t2)
        low = combine(op, b1, b2)
        top = (np.maximum(u[0], low[0]), np.maximum(u[1], low[1]))
        bottom = (np.minimum(u[0], low[0]), np.minimum(u[1], low[1]))
        k5 = vdiv / orc.CODES_PER_DIV

        def code(v, step):
            with np.errstate(invalid="ignore"):
                return np.clip(np.floor(v / k5 + 0.5) + pos + step, *MATH_CODES)

        # One code either way: the result's rounding. Where a source may be blank nothing is certain.
        inner_lo, inner_hi = code(bottom[1], 1), code(top[0], -1)
        inner_lo[blank], inner_hi[blank] = np.nan, np.nan
        return orc.Band(inner_lo, inner_hi, code(bottom[0], -1), code(top[1], 1), 0.0), None

    def math_holds(self, s):
        """The math trace on the screen and in WAVeform:DATA? MATH is the
        model's (the checks after every step, while a math rule's set-up
        holds)."""
        state = self.math_state
        if state is None:
            return
        if s.get("MATH:MODE") != state["mode"] or self.math_refused_here(s) or (
                state["mode"] == "MATH" and s.get("MATH:OPER") != state["function"]) or (
                state["mode"] == "ADVance" and s.get("MATH:EXPR") != state["function"]):
            self.math_state = None  # another function, or math given way
            return
        if self.sc.ask("KEY:MATH:LED?") != "1":
            return
        if state["mode"] == "FFT":
            return self.spectrum_holds(s)
        vdiv = orc.number(self.sc.ask(":CHANnel5:SCALe?"))
        pos = self.math_position()
        if state["sources"]:
            op, (first, second) = OPS[state["function"]], state["sources"]
        else:
            op, first, second = EXPRESSIONS[state["function"]]
        band, why = self.math_model(s, op, first, second, vdiv, pos)
        if why:
            self.count_unjudged(f"math: {why}")
            return
        what = (f"{state['function']} of CH{first}, CH{second} at {vdiv:g} V/div, position {pos:g} "
                f"[{self.what(s, first)}; {self.what(s, second)}]")

        def record():
            self.sc.write(":WAVeform:SOURce MATH;:WAVeform:MODE NORMal;:WAVeform:FORMat BYTE")
            codes = np.array(self.sc.a.query_binary_values(":WAVeform:DATA?", datatype="B", container=list),
                             dtype=int)
            self.sc.write(":WAVeform:SOURce CHANnel1")
            if len(codes) != orc.COLUMNS:
                raise MathFault(f"{what}: WAVeform:DATA? MATH gave {len(codes)} points")
            rec = np.where(codes > 0, codes, -1)
            bad, judged = orc.judge_columns(band, rec, None, MATH_CODES)
            if len(bad) > 3:
                at = bad[:: max(1, len(bad) // 6)][:6]
                raise MathFault(f"{what}: WAVeform:DATA? MATH {len(bad)} of {judged} columns off the model: "
                                + ", ".join(f"col {c} code {rec[c]} model {self.bounds(band, c)}" for c in at))
            self.count_judged("math record columns", judged)

        def screen():
            px = orc.read_screen(self.sc.root)
            hidden = orc.hidden_pixels(px, s.get("CURS:TYPE") in ("TIME", "AMPlitude"))
            hi, lo, other = math_extent(px, hidden)
            # A column whose expected span holds other colours may hide the trace's ends.
            rows = np.arange(other.shape[0])[:, None]
            top = np.nan_to_num(orc.FULL[1] // 2 - (band.outer_hi - orc.CENTRE) * 2, nan=0) - 4
            bottom = np.nan_to_num(orc.FULL[1] // 2 - (band.outer_lo - orc.CENTRE) * 2, nan=0) + 4
            covered = (other & (rows >= top[None, :]) & (rows <= bottom[None, :])).any(axis=0)
            # A column between covered ones (a grid dot's on a flat trace) tells nothing either.
            covered |= np.convolve(covered, [1, 0, 1], mode="same") == 2
            hi = np.where(covered, -2, hi)
            hi[orc.SCREEN_COLUMNS:] = -2
            hi[0] = -2
            bad, judged = orc.judge_columns(band, hi, np.where(hi == -2, -2, lo), MATH_CODES, step=0.5)
            if len(bad) > 12:
                at = bad[:: max(1, len(bad) // 6)][:6]
                raise MathFault(f"{what}: the screen's math trace: {len(bad)} of {judged} columns off the model: "
                                + ", ".join(f"col {c} screen {hi[c]}..{lo[c]} model {self.bounds(band, c)}"
                                            for c in at))
            self.count_judged("math screen columns", judged)

        self.until_holds(record)
        self.until_holds(screen)

    # --- the spectrum --------------------------------------------------------------------------------

    @rule(source=st.sampled_from([1, 2]), window=st.sampled_from(["HAMMing", "BMAN", "RECTangular", "HANNing"]),
          scale=st.sampled_from(["DBRMS", "VRMS"]), points=st.sampled_from(sorted(POINTS_KEYWORD)),
          span=st.sampled_from(["whole", "about the peak"]),
          then=st.sampled_from(["run", "stop", "stop, CH1 V/div", "stop, CH1 probe", "stop, CH2 probe",
                                "stop, CH1 offset", "stop, CH1 invert", "stop, time base"]))
    def spectrum(self, source, window, scale, points, span, then):
        """The FFT of a channel (of 8K to 64K points, the whole half-spectrum
        shown or a span of 60 bins centred on the model's peak, one automatic
        mark on the largest peak), in a window and a scale; then maybe STOP
        and a setting changed while stopped (the spectrum of the stopped
        record reads the channel's volts now, at the rate it was taken at).
        Judged: the peak's frequency and level against numpy's on the model's
        record."""
        s = self.before
        if self.math_refused_here(s):
            return
        if self.stopped:  # the FFT's length is refused while stopped
            self.run_stop(":RUN")
            s = self.before
            if self.stopped:
                return
        for command in (":FUNCtion:MATH:MODE FFT", f":FUNCtion:FFT:WINDow {window}",
                        f":FUNCtion:FFT:VTYPe {scale}", f":FUNCtion:FFT:POINts {POINTS_KEYWORD[points]}"):
            self.sc.write(command)
            self.sc.opc()
        if not self.math_on():
            self.after_math_step()
            return
        for command in (f":FUNCtion:SOURce1 CHANnel{source}", ":FUNCtion:FFT:FREQuency:STARt 0",
                        ":FUNCtion:FFT:FREQuency:END 1G", ":FUNCtion:FFT:MARK:TYPE AUTO",
                        ":FUNCtion:FFT:MARK:SOURce REALtime", ":FUNCtion:FFT:MARK:POINts 1"):
            self.sc.write(command)
            self.sc.opc()
        got = (self.sc.ask(":FUNCtion:SOURce1?"), self.sc.ask(":FUNCtion:FFT:VTYPe?"), self.sc.ask(":CURSor:TYPE?"))
        if got != (f"CHANnel{source}", scale, "CLOSe"):  # the spectrum has marks, no cursors
            raise MathFault(f"FUNCtion:SOURce1 CHANnel{source}, FFT:VTYPe {scale}: read back {got}")
        errors = self.sc.unexpected()
        if errors:
            raise MathFault(f"the spectrum of CH{source}: {errors}")
        self.after_math_step()
        self.math_state = {"mode": "FFT", "source": source, "scale": scale, "window": window, "points": points}
        # Running: the acquisition of the signals and the settings now (a
        # RUN above may follow settings changed while stopped).
        self.acq, self.acq_unknown = orc.Acquisition(self.sc.signals, self.before), False
        model, _ = self.spectrum_model(self.before, self.math_state, None, placing=True)
        # A centre less than 5 bins from either end of the spectrum is refused.
        if span != "whole" and model and SPAN_EDGE_BINS <= model[0] / model[3] <= points // 2 - SPAN_EDGE_BINS:
            freq, _, _, bin_hz = model
            self.sc.write(f":FUNCtion:FFT:FREQuency:CENTer {freq:.6e};"
                          f":FUNCtion:FFT:FREQuency:BW {SPAN_BINS * bin_hz:.6e}")
            self.sc.opc()
            errors = self.sc.unexpected()
            if errors:
                raise MathFault(f"a span of {SPAN_BINS} bins about {freq:.6g} Hz: {errors}")
        if then != "run":
            self.stopped_change_of(then)
        self.math_holds(self.before)

    def spectrum_model(self, s, state, shown, placing=False):
        """(peak frequency, its level in Vrms, the hertz a column shows, a
        bin's hertz) of the model's record of the source, with the span
        `shown` (start and end in Hz, None: the whole half-spectrum), or None
        and why; `placing`: the largest bin's wherever it stands (to place a
        span about it)."""
        ch = state["source"]
        acq = self.acq
        if acq is None or self.acq_unknown:
            return None, "an acquisition the model does not know"
        if not on(s, f"CHAN{ch}:DISP"):
            return None, "its source off"
        if acq.mode not in ("NORMal", "HRESolution"):
            return None, f"{acq.mode} records"
        if str(acq.s.get("ACQ:DEPT")) == "7K":
            return None, "a 7K record shorter than the transform"
        if not self.stopped and s.get("TRIG:SWE") in ("NORMal", "SINGle") and acq.t0 is None:
            return None, "waiting for a trigger"
        was, now = acq.vert[ch], orc.Vertical(s, ch)
        sig = orc._input(acq.signals[f"ch{ch}"], was.coupling)
        if not sig.periodic():
            return None, "no periodic signal"
        if sig.noise > 0.2 * sig.amp:
            return None, "a noisy signal"
        n = state["points"]
        if acq.rate * n / fft_rate(acq, n) > orc.DEPTHS.get(str(acq.s.get("ACQ:DEPT")), 0):
            return None, "a transform longer than the record"
        rate = fft_rate(acq, n)
        t = np.arange(n) / rate
        codes = np.round(was.pos + was.sign * sig.at(t) * orc.CODES_PER_DIV / was.tip)
        if codes.min() < orc.ADC[0] + 1 or codes.max() > orc.ADC[1] - 1:
            return None, "a record beyond the codes"
        if codes.max() - codes.min() < MIN_SWING_CODES:
            return None, "a swing of a few codes"
        # The record in the channel's volts now: the input's times the probe now.
        volts = (codes - was.pos) * was.sign * was.tip / orc.CODES_PER_DIV * now.ratio
        w = fft_window(state["window"], n)
        rms = np.abs(np.fft.rfft(volts * w))[:n // 2] * 2 / w.sum() / np.sqrt(2)
        bin_hz = rate / n
        first, last = (0, n // 2 - 1) if shown is None else (int(round(shown[0] / bin_hz)),
                                                              int(round(shown[1] / bin_hz)))
        first, last = max(0, first), min(n // 2 - 1, last)
        if last - first < 10:
            return None, "a span the record's bins do not fill"
        column_hz = bin_hz * (last - first) / FFT_COLUMNS
        per_column = max(1.0, (last - first) / FFT_COLUMNS)
        rms = np.where((np.arange(n // 2) >= first) & (np.arange(n // 2) <= last), rms, 0.0)
        # The DC stands where the record's mean is about the position now
        # (bin 0, in the first column): a peak it may rival is not judged.
        dc = (abs(sig.mean()) + abs(was.pos - now.pos) * was.tip / orc.CODES_PER_DIV) * now.ratio * np.sqrt(2)
        k = 1 + int(np.argmax(rms[1:]))
        peak = rms[k]
        if placing:
            return (k * bin_hz, peak, column_hz, bin_hz), None
        if k < first + per_column + 2 or k > last - 2:
            # The spectrum's first column shows its second's: no peak there is read.
            return None, "a peak in the first column"
        others = rms.copy()
        others[:k + int(4 * per_column) + 1][max(0, k - int(4 * per_column)):] = 0
        rival = others[1:].max()
        if first == 0:  # the marks take the largest column, the DC's first one among them
            rival = max(rival, dc)
        if rival > peak / 1.6:
            return None, "another peak near the largest"
        return (k * bin_hz, peak, column_hz, bin_hz), None

    def spectrum_holds(self, s):
        state = self.math_state
        shown = tuple(orc.number(self.sc.ask(f":FUNCtion:FFT:FREQuency:{end}?")) for end in ("STARt", "END"))
        model, why = self.spectrum_model(s, state, None if None in shown else shown)
        if why:
            self.count_unjudged(f"spectrum: {why}")
            return
        freq, level, column_hz, bin_hz = model
        ch = state["source"]
        what = (f"the spectrum of CH{ch} ({state['window']}, {state['scale']}) "
                f"[{self.what(s, ch)}]")

        def check():
            self.sc.write(":FUNCtion:FFT:MARK:DATA?")
            raw = self.sc.a.read_raw()
            text = raw[2 + int(raw[1:2]):].decode(errors="replace") if raw[:1] == b"#" else ""
            lines = text.splitlines()
            if lines[:2] != ["FFT", "ID,Freq,Amp"] or len(lines) < 3:
                raise MathFault(f"{what}: FUNCtion:FFT:MARK:DATA? holds no mark: {text[:80]!r}")
            fields = lines[2].split(",")
            got_f, got_a = float(fields[1]), float(fields[2])
            db = got_a if state["scale"] == "DBRMS" else 20 * np.log10(max(got_a, 1e-12))
            want_db = 20 * np.log10(level)
            if abs(got_f - freq) > column_hz + 2 * bin_hz or abs(db - want_db) > FFT_DB_SLACK:
                raise MathFault(f"{what}: mark 1 at {got_f:.6g} Hz reads {got_a:.4g} "
                                f"({db:.2f} dBV), the model's peak {freq:.6g} Hz (+-{column_hz + 2 * bin_hz:.4g}) "
                                f"at {level:.4g} Vrms ({want_db:.2f} dBV)")
            self.count_judged("spectrum peaks")

        self.until_holds(check)

    # --- multi-scope while stopped -------------------------------------------------------------------

    @rule(signals=st.sampled_from(MULTI_SCOPE_SIGNALS), time_bases=st.sampled_from(MULTI_SCOPE_TIME_BASES),
          change=st.sampled_from(["stop", "stop, CH1 V/div", "stop, CH2 V/div", "stop, CH2 probe", "stop, CH1 offset",
                                  "stop, CH1 invert", "stop, time base", "stop, time base 2"]),
          then=st.sampled_from(["stay", ":RUN"]))
    def multi_scope_stopped(self, signals, time_bases, change, then):
        """Multi-scope (switched on where it is off), each channel at a time
        base of its own and triggered on itself at the middle of its signal,
        stopped, one setting changed while stopped (each pane's stopped record
        redrawn by it), then staying stopped or run again. Each pane judged by
        the explorer's screen check against its own oscilloscope's model."""
        s = self.before
        if s.get("DISP:TYPE") != "YT" or s.get("TIM:MODE") != "MAIN" or on(s, "PF:ENAB"):
            return  # multi-scope is refused there
        if self.stopped or s.get("TRIG:SWE") == "SINGle":  # switching is refused while stopped
            self.sc.write(":TRIGger:SWEep AUTO;:RUN")
            self.settle(2)
            self.after_math_step()
            if self.stopped:
                return
        self.sc.set_signals({"ch1": signals[0], "ch2": signals[1]})
        if not on(self.before, "TIM:INDP"):
            self.sc.write(":CHANnel2:DISPlay ON;:TIMebase:INDPendent ON")
            self.sc.opc()
            if not wait_until(lambda: self.sc.ask(":TIMebase:INDPendent?") == "1"):
                raise MathFault("TIMebase:INDPendent ON: multi-scope never came on")
        commands = [":CHANnel1:DISPlay ON", ":CHANnel2:DISPlay ON", ":TRIGger:MODE EDGE",
                    f":TIMebase1:SCALe {time_bases[0]:g}", f":TIMebase2:SCALe {time_bases[1]:g}"]
        for ch in (2, 1):  # each channel's level at the middle of its signal (the probe's volts)
            ratio = orc.probe(self.before, ch)
            commands += [f":TRIGger:SOURce CHANnel{ch}", f":TRIGger:LEVel {signals[ch - 1].offset * ratio:g}"]
        self.sc.send(commands)
        levels = {}
        for ch in (2, 1):
            self.sc.write(f":TRIGger:SOURce CHANnel{ch}")
            levels[ch] = orc.number(self.sc.ask(":TRIGger:LEVel?"))
        errors = self.sc.unexpected()
        if errors:
            raise MathFault(f"multi-scope set up at {time_bases}: {errors}")
        self.settle(3)
        self.after_math_step()
        self.ms_levels = levels
        self.acq = orc.Acquisition(self.sc.signals, self.before)
        self.acq.ms_levels = dict(levels)
        self.acq_unknown = False
        was = self.before
        self.stopped_change_of(change)
        # Only the trigger source's level keeps its volts as its channel's V/div in force (a probe
        # too) changes; the other channel's level keeps its code, so its volts scale with the V/div.
        other = {"CHANnel1": 2, "CHANnel2": 1}.get(self.before.get("TRIG:SOUR"))
        scale = f"CHAN{other}:SCAL"
        if other and levels.get(other) is not None and was.get(scale) and self.before.get(scale):
            self.ms_levels = {**levels, other: levels[other] * self.before[scale] / was[scale]}
        self.panes_hold(self.before)
        if then != "stay":
            self.run_stop(then)

    def panes_hold(self, s):
        """Each channel's pane of the split multi-scope screen is the model's:
        its own oscilloscope's acquisition (its time base, triggered on itself
        where its level is known, free otherwise) redrawn by the settings now,
        on the screen and in WAVeform:DATA?."""
        if not on(s, "TIM:INDP"):
            self.ms_offset2_moved = False  # switching multi-scope on centres each channel's trigger
            return
        acq = self.acq
        why = None
        for reason, here in (("an acquisition the model does not know", acq is None or self.acq_unknown),
                             ("colour grading", on(s, "DISP:COLOR")), ("dots", s.get("DISP:FORM") != "VECTors"),
                             ("persistence", s.get("DISP:GRAD") != "MINimum"),
                             ("a time offset", (s.get("TIM:OFFS") or 0.0) != 0.0
                              or (acq is not None and (acq.s.get("TIM:OFFS") or 0.0) != 0.0)),
                             ("averaging", s.get("ACQ:TYPE") == "AVERage")):
            if here:
                why = reason
                break
        if why is None and self.sc.ask(":TIMebase:SPLit:SCReen?") != "1":
            why = "one screen"
        if why:
            self.count_unjudged(f"multi-scope panes: {why}")
            return
        known = dict(getattr(acq, "ms_levels", {}))
        source = {"CHANnel1": 1, "CHANnel2": 2}.get(acq.s.get("TRIG:SOUR"))
        if source and acq.s.get("TRIG:LEV") is not None:
            known[source] = acq.s["TRIG:LEV"]
        for ch in (1, 2):
            if not on(s, f"CHAN{ch}:DISP"):
                continue
            if ch == 2 and self.ms_offset2_moved:
                self.count_unjudged("multi-scope panes: CH2's time offset moved by the knob")
                continue
            was, now = dict(acq.s), dict(s)
            if ch == 2:
                was["TIM:SCAL"], now["TIM:SCAL"] = was.get("TIM:SCAL2"), s.get("TIM:SCAL2")
            if was["TIM:SCAL"] is None or now["TIM:SCAL"] is None:
                self.count_unjudged("multi-scope panes: CH2's time base not read")
                continue
            was["TRIG:SOUR"] = now["TRIG:SOUR"] = f"CHANnel{ch}"
            if known.get(ch) is None:
                was["TRIG:MODE"] = "its level unknown"
            else:
                was["TRIG:LEV"] = now["TRIG:LEV"] = known[ch]
            own = orc.Acquisition(acq.signals, was)
            if not self.stopped and s.get("TRIG:SWE") != "AUTO" and own.t0 is None:
                self.count_unjudged("multi-scope panes: waiting for a trigger")
                continue
            lo, hi = orc.extreme_codes(own, now, ch)
            if lo < SPLIT_SHOWN[0] or hi > SPLIT_SHOWN[1]:
                self.count_unjudged("multi-scope panes: a trace beyond its pane's edge")
                continue
            panes = [(SPLIT_PANES[ch], now["TIM:SCAL"], 0.0)]
            self.acq = own
            try:
                self.record_is_model(now, ch, panes, None)
                self.until_holds(lambda: self.screen_is_model(now, ch, panes))
            finally:
                self.acq = acq
            self.count_judged("multi-scope panes")

    # --- what holds after every step ----------------------------------------------------------------

    def math_rules_hold(self, s):
        """The checks of this module after every step: the math trace or the
        spectrum while a math rule's set-up holds, the multi-scope panes."""
        last = self.machine().LAST_RULE[0]
        if last in FORGETS:
            self.math_state = None
        if last not in KEEPS_LEVELS:
            self.ms_levels = None
        if self.acq is not None and not hasattr(self.acq, "ms_levels"):
            # A new acquisition: the levels known as it was taken.
            self.acq.ms_levels = dict(self.ms_levels or {})
        self.math_holds(s)
        self.panes_hold(s)

    # --- bookkeeping shared with the explorer's report ---------------------------------------------

    def count_judged(self, what, n=1):
        self.machine().JUDGED[what] += n

    def count_unjudged(self, why):
        self.machine().UNJUDGED[why] += 1

    def machine(self):
        """The explorer's module (its counters and the rule being checked):
        explore_machine, or __main__ when it runs as a script."""
        return sys.modules[type(self).__module__]

