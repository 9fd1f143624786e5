"""The state explorer's files and recorder (a mixin of explore_machine's
Explorer): a waveform saved as CSV on the USB disk and as the instrument's
own file, running and stopped, each judged against the model's record at
the time of saving (pandas reads the CSV: its time column is what the file
says, the volts expected at those times come from the applied signal and
the settings, so a wrong time or volt scale shows); a saved waveform loaded
into a reference, its trace on the screen judged against the model of the
record it was saved from, and again after a later change of the channel or
the time base (a reference keeps its own); the recorder's frames taken in
each sweep mode, running and from STOP: the recording ends (within a bound)
with the frames set, and the frames shown, one by one and played back, are
the model's acquisitions."""
import os
import sys
import time

import numpy as np
from hypothesis import strategies as st
from hypothesis.stateful import rule

import explore_oracles as orc
from explore_settings import on, rolls, same
from scope_support import wait_until


class FileFault(AssertionError):
    """A saved file, or a reference loaded from one, is not the model's record."""


CSV_DEPTHS = {"7K": 7000, "70K": 70000}  # the depths a CSV is saved at (the automatic one is set to one)
WAVE_POINTS = 7000  # samples of a waveform file
WAVE_FILE_BYTES = 24499
WAVE_LABEL = b"TASK-STORAGE"
WAVE_SAMPLES_AT = 17473
REF_COLOURS = {"REFA": 0x08A5A5, "REFB": 0x6C6C00}  # each reference's trace colour
REF_SELECT = {"REFA": ":CHANnel6:SELect", "REFB": ":CHANnel7:SELect"}
SAVE_LIMIT = 20.0  # seconds a save may take to be written whole
FREE_PHASE = 0.25  # periods of allowance beyond which only a record's extremes are judged
REF_SLACK = 12  # columns of a reference a mark or label may hide
FRAME_MEMORY = 56000000  # samples the recorder's frame memory holds
RECORD_WAIT = 15.0  # seconds a recording's first frames may take, beyond its frames' own time
FRAME_WAIT = 0.5  # seconds a frame may take at the most (acquisition and a pass), beyond its window
# Steps after which a kept reference is no longer judged: AUTO, *RST, a
# recall and a restart switch it off (the channel mask they set holds no
# reference); keys and knobs may act on it (it is the active trace after its
# load); a new load replaces it.
REF_ENDS = ("autoset", "reset", "recall_file", "setup_block", "restart", "second_link_passes_key_operations",
            "press", "knob_while_waiting", "start_showing")
# What a later step does to a reference: the channel it was saved from moved or rescaled, the
# time base changed, the sweep stopped; none of it moves the reference.
LATER = {"none": [], "offset": [":CHANnel{ch}:OFFSet {offset:g}"], "V/div": [":CHANnel{ch}:SCALe {vdiv:g}"],
         "time base": [":TIMebase:SCALe {tdiv:g}"], "stop": [":STOP"]}


def _machine(obj):
    """The module that defines the Explorer (explore_machine, or __main__
    when run as a script): its counters and fault classes."""
    return sys.modules[type(obj).__module__]


def expected_volts(acq, s, ch, times, allowance):
    """Per point at `times` (seconds from the trigger) the lowest and the
    highest volts the channel shows of the record (the signal within
    `allowance` seconds of the time, through the ADC's codes and the
    settings now), or the signal's extremes where its phase is not known
    (then the second value is False)."""
    sig = orc._input(acq.signals[f"ch{ch}"], acq.vert[ch].coupling)
    now = orc.Vertical(s, ch)
    if not sig.periodic():
        lo = hi = np.full(len(times), sig.offset)
        known = True
    elif not acq.phase_known(ch) or sig.freq * allowance >= FREE_PHASE or acq.mode == "AVERage":
        # An average holds acquisitions a trigger's allowance apart, more of them the farther
        # from the trigger: between the extremes.
        lo, hi = np.full(len(times), sig.offset - sig.amp), np.full(len(times), sig.offset + sig.amp)
        known = False
    else:
        offsets = np.linspace(-allowance, allowance, 17)
        v = sig.at(acq.t0 + np.asarray(times)[:, None] + offsets[None, :])
        pad = 0.01 * sig.amp
        lo, hi = v.min(axis=1) - pad, v.max(axis=1) + pad
        known = True
    a, b = orc.drawn_codes(acq, s, ch, lo), orc.drawn_codes(acq, s, ch, hi)
    lo_c, hi_c = np.minimum(a, b), np.maximum(a, b)
    return now.volts(lo_c), now.volts(hi_c), known


class FileRules:
    """Waveform files, references and the recorder, judged by the model."""

    # --- what the model knows of the record in force ----------------------------------------

    def record_unknown(self, s):
        """Why the model does not know the record a save takes now, or None."""
        acq = self.acq
        if acq is None or self.acq_unknown:
            return "an acquisition the model does not know"
        for why, here in (("multi-scope", on(s, "TIM:INDP") or on(acq.s, "TIM:INDP")),
                          ("roll", rolls(s) or rolls(acq.s)),
                          ("X-Y", s.get("DISP:TYPE") != "YT"),
                          ("waiting for a trigger", not self.stopped and s.get("TRIG:SWE") in ("NORMal", "SINGle")
                           and acq.t0 is None),
                          ("an untriggered average", s.get("ACQ:TYPE") == "AVERage" and acq.t0 is None),
                          ("an average across a signal change", self.averaged is not None
                           and self.averaged[0] != repr(acq.signals))):
            if here:
                return why
        return None

    def count(self, judged=None, unjudged=None):
        m = _machine(self)
        if judged:
            m.JUDGED[judged] += 1
        if unjudged:
            m.UNJUDGED[unjudged] += 1

    def saved_file(self, command, path):
        """Sends the save and waits for its file, whole (*OPC? answers once
        it is written); the errors it left."""
        if os.path.exists(path):
            os.remove(path)
        self.sc.write(command)
        self.sc.opc()
        wait_until(lambda: os.path.exists(path), SAVE_LIMIT, interval=0.1)
        return self.sc.unexpected()

    def stop_for_save(self, stop):
        """STOP first when the save is to take a stopped record."""
        if stop and not self.stopped:
            # A sweep that waits for a trigger the model does not see fire holds a record of before.
            waiting = self.before.get("TRIG:SWE") in ("NORMal", "SINGle") and (self.acq is None or self.acq.t0 is None)
            self.acq_unknown = self.acq_unknown or waiting
            self.sc.write(":STOP")
            self.sc.opc()
            self.settle(2)
            self.sc.errors()
            self.kept_but(self.before, ("RUN",), "STOP before a save")

    # --- CSV ------------------------------------------------------------------------------------

    @rule(ch=st.sampled_from([1, 2]), depth=st.sampled_from(["7K", "70K"]), stop=st.booleans())
    def save_csv(self, ch, depth, stop):
        """A channel's record saved as CSV on the USB disk (running, or after
        STOP), read with pandas: the channel's name, a point a sample of the
        depth, the times a sample period apart across the window acquired,
        and the volts at each time the signal's there as the channel shows
        it. Refused, with an error and no file, in X-Y and while it rolls."""
        import pandas
        s = self.before
        if not on(s, f"CHAN{ch}:DISP"):
            return
        os.makedirs(os.path.join(self.sc.root, "udisk"), exist_ok=True)
        path = os.path.join(self.sc.root, "udisk", "KOLV", "Wave", "EXPLORE.csv")
        command = f':FILE:SAVE "EXPLORE.csv",CHANnel{ch},UDISK'
        if self.save_refused(s, command, path):
            return
        if s.get("ACQ:DEPT") not in CSV_DEPTHS:
            if self.stopped or on(s, "TIM:INDP"):
                self.count(unjudged="CSV: an automatic depth while stopped or in multi-scope")
                return
            self.sc.write(f":ACQuire:MEMory:DEPTh {depth}")
            self.settle(3)
            self.sc.errors()
            s = self.kept_but(s, ("ACQ:DEPT", "ACQ:TYPE"), f"the depth {depth} for a CSV")
            self.acq = orc.Acquisition(self.sc.signals, s)
        saved = self.save_after_stop(stop, command, path, "CSV")
        if saved is None:
            return
        s, why = saved
        try:
            with open(path) as f:
                head = [next(f).strip() for _ in range(4)]
            table = pandas.read_csv(path, skiprows=3)
        finally:
            os.remove(path)
        if head[0] != f"Channel=CH{ch}" or list(table.columns) != [f"CH{ch}_s", f"CH{ch}_V"]:
            raise FileFault(f"{command}: head {head}, columns {list(table.columns)}")
        points = CSV_DEPTHS[s["ACQ:DEPT"]]
        if len(table) != points:
            raise FileFault(f"{command}: {len(table)} points at a depth of {points}")
        if why:
            self.count(unjudged=f"CSV: {why}")
            return
        self.judge_csv(s, ch, table[f"CH{ch}_s"].to_numpy(), table[f"CH{ch}_V"].to_numpy(), command)

    def save_refused(self, s, command, path):
        """In X-Y, or while it rolls, a save is refused with an error, writes
        no file and changes nothing: True once judged so."""
        if s.get("DISP:TYPE") == "YT" and not (rolls(s) and not self.stopped):
            return False
        errors = self.saved_file(command, path)
        if not errors or os.path.exists(path):
            raise FileFault(f"{command} in {'X-Y' if s.get('DISP:TYPE') != 'YT' else 'roll'}: "
                            f"errors {errors}, file {'written' if os.path.exists(path) else 'none'}")
        self.kept_but(s, (), command)
        return True

    def save_after_stop(self, stop, command, path, what):
        """The save, after a STOP if `stop`: the settings it was taken at and
        why the model does not know its record (or None), once its file is
        there; None where a save while a sweep waits failed, as it may."""
        self.stop_for_save(stop)
        s = self.before
        why = self.record_unknown(s)
        errors = self.saved_file(command, path)
        if self.failed_waiting(errors, why, path, what):
            return None
        if errors:
            raise self.error_fault(f"{command}: {errors}")
        if not os.path.exists(path):
            raise FileFault(f"{command}: no file {path}")
        return s, why

    def failed_waiting(self, errors, why, path, what):
        """A save while a sweep waits for a trigger takes an acquisition that
        may never come: it may fail, "Storage failed !" and no file."""
        if why != "waiting for a trigger" or not errors:
            return False
        if any(not e.startswith("11,") for e in errors) or os.path.exists(path):
            return False
        self.count(unjudged=f"{what}: failed while waiting for a trigger")
        return True

    def error_fault(self, text):
        return _machine(self).ErrorFault(text)

    def judge_csv(self, s, ch, t, v, what):
        acq = self.acq
        points = len(t)
        window = 14 * acq.tdiv
        rate = min(orc.ADC_RATE, points / window)
        step = np.diff(t)
        described = self.what(s, ch)
        timed_as_acquired = all(same(acq.s.get(k), s.get(k)) for k in ("TIM:SCAL", "TIM:OFFS", "TIM:MODE"))
        if timed_as_acquired:
            if np.abs(step - 1 / rate).max() > 1e-6 / rate:
                raise FileFault(f"{what} {described}: times {step.min():.6g}..{step.max():.6g} s apart, the "
                                f"record's sample period is {1 / rate:.6g} s")
            if rate < orc.ADC_RATE and not (abs(t[0] - (acq.toffs - window / 2)) <= 2 / rate):
                raise FileFault(f"{what} {described}: the first point at {t[0]:.6g} s, the window acquired starts "
                                f"at {acq.toffs - window / 2:.6g} s from the trigger")
        else:
            self.count(unjudged="CSV: a stopped record re-windowed (its times judged by its volts)")
        allowance = acq.jitter + 2 / acq.rate + (0 if timed_as_acquired else 2 * acq.tdiv / orc.DIV_COLUMNS)
        lo, hi, known = expected_volts(acq, s, ch, t, allowance)
        now = orc.Vertical(s, ch)
        sig = acq.signals[f"ch{ch}"]
        tol = (sig.noise / now.tip + (orc.TOL_CODES + 1) / orc.CODES_PER_DIV) * now.vdiv
        bad = np.flatnonzero((v < lo - tol) | (v > hi + tol))
        if len(bad) > points // 1000 + 2:
            at = bad[:: max(1, len(bad) // 5)][:5]
            raise FileFault(f"{what} {described}: {len(bad)} of {points} points off the model "
                            f"({'at their times' if known else 'beyond the signal'}): "
                            + ", ".join(f"{t[i]:.6g} s {v[i]:.4g} V model {lo[i]:.4g}..{hi[i]:.4g}" for i in at))
        periods = sig.freq * points / acq.rate if sig.periodic() else 0
        if not known and periods >= 1.2 and sig.freq / acq.rate < orc.ALIAS / 4 and sig.noise <= 0.1 * sig.amp:
            top, bottom = np.max(hi), np.min(lo)
            swing = top - bottom
            if v.max() < top - 0.1 * swing - tol or v.min() > bottom + 0.1 * swing + tol:
                raise FileFault(f"{what} {described}: volts {v.min():.4g}..{v.max():.4g} over {periods:.1f} "
                                f"periods of a signal the model shows at {bottom:.4g}..{top:.4g} V")
        self.count(judged="CSV files" if known else "CSV files (extremes)")

    # --- waveform files and references ------------------------------------------------------------

    @rule(ch=st.sampled_from([1, 2]), ref=st.sampled_from(["REFA", "REFB"]), stop=st.booleans(),
          later=st.sampled_from(sorted(LATER)), keep=st.booleans())
    def save_wave_to_ref(self, ch, ref, stop, later, keep):
        """A channel's record saved in the instrument's own file (running, or
        after STOP) and loaded into a reference: the file holds the channel's
        7000 samples as the model has them, the reference's trace on the
        screen is the model's record as it was shown when saved, and stays so
        after a later change of the channel, the time base or the run state;
        the reference cleared, its trace goes. Reference A may be kept: then
        the steps after judge it too (references_hold)."""
        s = self.before
        if not on(s, f"CHAN{ch}:DISP"):
            return
        path = os.path.join(self.sc.root, "Data", "Storage", "Wave", "EXPLORE.wav")
        command = f':FILE:SAVE "EXPLORE.wav",CHANnel{ch},FLASH'
        if self.save_refused(s, command, path):
            return
        saved = self.save_after_stop(stop, command, path, "waveform file")
        if saved is None:
            return
        s, why = saved
        acq = self.acq
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != WAVE_FILE_BYTES or not data.startswith(WAVE_LABEL + str(ch - 1).encode()):
            raise FileFault(f"{command}: {len(data)} bytes beginning {data[:13]!r}")
        codes = np.frombuffer(data[WAVE_SAMPLES_AT:WAVE_SAMPLES_AT + WAVE_POINTS], dtype=np.uint8).astype(float)
        if why:
            self.count(unjudged=f"waveform file: {why}")
        elif self.stopped and (self.mapping_changed(s) or s.get("ACQ:DEPT") != "7K"):
            self.count(unjudged="waveform file's samples: a stopped record redrawn or deeper than the file")
        else:
            self.judge_wave_samples(s, ch, codes, command)
        self.sc.write(f':FILE:LOAD "EXPLORE.wav",{ref},FLASH')
        self.sc.opc()
        errors = self.sc.unexpected()
        if errors:
            raise self.error_fault(f"FILE:LOAD into {ref}: {errors}")
        saved_s = dict(s)
        self.judge_reference(ref, acq, saved_s, ch, why, "loaded")
        if LATER[later]:
            vert = orc.Vertical(s, ch)
            values = {"ch": ch, "offset": -(s.get(f"CHAN{ch}:OFFS") or 0.0) or vert.vdiv,
                      "vdiv": vert.vdiv * (2 if vert.vdiv < 5 else 0.5),
                      "tdiv": s["TIM:SCAL"] * (0.5 if s["TIM:SCAL"] > 1e-6 else 2)}
            changes = [c.format(**values) for c in LATER[later]]
            for c in changes:
                self.sc.write(c)
                self.sc.opc()
            self.settle(3)
            self.sc.errors()
            self.before = self.sc.snapshot()
            self.stopped = self.sc.stopped()
            self.judge_reference(ref, acq, saved_s, ch, why, f"after {'; '.join(changes)}")
        if ref == "REFA":
            self.kept_ref = None
        if keep and ref == "REFA" and not why:
            self.kept_ref = (acq, saved_s, ch)
        else:
            self.clear_reference(ref)
        os.remove(path)

    def references_hold(self, s):
        """A reference kept from an earlier step is still the model's record
        as shown when saved, whatever the settings, the signals or the run
        state did since; steps that end it (AUTO, *RST, a recall, a restart)
        or may move or clear it (keys, knobs on the active trace) end its
        judging."""
        kept = getattr(self, "kept_ref", None)
        if kept is None:
            return
        rule_name = _machine(self).LAST_RULE[0]
        if rule_name in REF_ENDS:
            self.kept_ref = None
            self.count(unjudged=f"kept reference: ended by {rule_name}")
            return
        acq, saved_s, ch = kept
        self.judge_reference("REFA", acq, saved_s, ch, None, f"kept through {rule_name}")

    def judge_wave_samples(self, s, ch, codes, what):
        """The file's samples: the record at the screen's depth, 7000 points
        from the start of the window acquired (across it, or at the ADC's
        rate past its end where the window is shorter), in the codes the
        settings map."""
        acq = self.acq
        window = 14 * acq.tdiv
        rate = min(orc.ADC_RATE, WAVE_POINTS / window)
        times = acq.toffs - window / 2 + np.arange(WAVE_POINTS) / rate
        lo, hi, known = expected_volts(acq, s, ch, times, acq.jitter + 2 / rate)
        now = orc.Vertical(s, ch)
        lo_c, hi_c = np.clip(lo / now.vdiv * orc.CODES_PER_DIV + now.pos, *orc.ADC), \
            np.clip(hi / now.vdiv * orc.CODES_PER_DIV + now.pos, *orc.ADC)
        if on(s, f"CHAN{ch}:INV"):  # an inverted channel's record holds the board's codes: those shown mirrored
            codes = orc.ADC[1] - codes
        sig = acq.signals[f"ch{ch}"]
        tol = sig.noise * orc.CODES_PER_DIV / now.tip + orc.TOL_CODES + 1
        bad = np.flatnonzero((codes < lo_c - tol) | (codes > hi_c + tol))
        if len(bad) > 8:
            at = bad[:: max(1, len(bad) // 5)][:5]
            raise FileFault(f"{what} {self.what(s, ch)}: {len(bad)} of {WAVE_POINTS} samples off the model: "
                            + ", ".join(f"point {i} code {codes[i]:.0f} model {lo_c[i]:.1f}..{hi_c[i]:.1f}"
                                        for i in at))
        self.count(judged="waveform files" if known else "waveform files (extremes)")

    def reference_extent(self, px, colour):
        """Per wave-area column the highest and lowest code the reference's
        colour covers in the full pane (-1 none)."""
        centre, height = orc.FULL
        first = centre - height // 2
        area = (px[first:first + height, orc.WAVE_LEFT:orc.WAVE_LEFT + orc.COLUMNS] & 0xFFFFFF) == colour
        rows = np.arange(height)[:, None]
        top = np.where(area, rows, height).min(axis=0)
        bottom = np.where(area, rows, -1).max(axis=0)
        scale = height / 200
        hi = orc.CENTRE + np.round((centre - first - top) / scale).astype(int)
        lo = orc.CENTRE + np.round((centre - first - bottom) / scale).astype(int)
        shown = top < height
        return np.where(shown, hi, -1), np.where(shown, lo, -1)

    def judge_reference(self, ref, acq, s, ch, why, when):
        """The reference's trace in the full pane against the model's band of
        the record it was saved from, drawn by the settings at saving."""
        now = self.before
        reason = why or next((r for r, here in (
            ("zoom or X-Y", now.get("TIM:MODE") != "MAIN" or now.get("DISP:TYPE") != "YT"
             or s.get("TIM:MODE") != "MAIN"),
            ("multi-scope", on(now, "TIM:INDP")), ("FFT", now.get("MATH:MODE") == "FFT"),
            ("colour grading", on(now, "DISP:COLOR")), ("dots", now.get("DISP:FORM") != "VECTors"),
            ("reference B beside CH2 (one colour)", ref == "REFB" and on(now, "CHAN2:DISP"))) if here), None)
        if reason:
            self.count(unjudged=f"reference: {reason}")
            return
        band = orc.column_band(acq, s, ch, s["TIM:SCAL"], s.get("TIM:OFFS") or 0.0)
        colour = REF_COLOURS[ref]

        def check():
            px = orc.read_screen(self.sc.root)
            hidden = orc.hidden_pixels(px, s.get("CURS:TYPE") in ("TIME", "AMPlitude"))
            p = px & 0xFFFFFF
            r, g, b = (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF
            other = (p != 0) & ~((r == g) & (g == b)) & (p != colour)
            hi, lo = self.reference_extent(np.where(hidden, 0, px), colour)
            covered = orc.covered_columns(orc.FULL, band, other | hidden)
            hi[orc.SCREEN_COLUMNS:] = -2
            hi[0] = -2
            # What it shows lies within the model's band everywhere; where other traces or
            # boxes may cover it, it need not reach the band's ends.
            nan = np.full(orc.COLUMNS, np.nan)
            outer = orc.Band(nan, nan, band.outer_lo, band.outer_hi, band.noise)
            bad_outer, _ = orc.judge_columns(outer, hi, np.where(hi == -2, -2, lo), step=1.0)
            hi = np.where(covered, -2, hi)
            bad, judged = orc.judge_columns(band, hi, np.where(hi == -2, -2, lo), step=1.0)
            bad = np.union1d(bad, bad_outer)
            judged = max(judged, len(bad))
            if len(bad) > REF_SLACK:
                at = bad[:: max(1, len(bad) // 6)][:6]
                raise FileFault(f"{ref} of CH{ch} {when} {self.what(s, ch)}: {len(bad)} of {judged} columns off the "
                                "model of the record saved: "
                                + ", ".join(f"col {c} screen {hi[c]}..{lo[c]} model {self.bounds(band, c)}"
                                            for c in at))
            return judged

        judged = self.until_holds(check)
        _machine(self).JUDGED["reference columns"] += judged

    def clear_reference(self, ref):
        """The reference selected and cleared: its trace goes."""
        self.sc.write(REF_SELECT[ref])
        self.sc.opc()
        self.sc.write(":REF:CLEar")
        self.sc.opc()
        errors = self.sc.unexpected()
        if errors:
            raise self.error_fault(f"REF:CLEar of {ref}: {errors}")
        colour = REF_COLOURS[ref]
        if not (ref == "REFB" and on(self.before, "CHAN2:DISP")):
            gone = wait_until(lambda: not ((orc.read_screen(self.sc.root) & 0xFFFFFF) == colour).any(), 5.0)
            if not gone:
                raise FileFault(f"REF:CLEar: {ref}'s trace still shown")
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()

    # --- the recorder -----------------------------------------------------------------------------

    @rule(sweep=st.sampled_from(["AUTO", "NORMal", "SINGle"]), frames=st.sampled_from([2, 5, 12]),
          start=st.sampled_from(["running", "stopped"]), frame=st.integers(1, 12), play=st.booleans())
    def record_in_sweep(self, sweep, frames, start, frame, play):
        """The recorder in a sweep mode, begun running or from STOP: the
        recording ends within its frames' time and a bound, with the frames
        set (RECord:CURRent beyond them shows the last, numbered so); the
        frame shown (one chosen, or where playback paused) is the model's
        acquisition on the screen and in WAVeform:DATA?; RECord:ENABle OFF
        runs again."""
        m = _machine(self)
        s = self.before
        if (s.get("TIM:SCAL", 0) > 0.02 * (1 + 1e-9) or on(s, "TIM:INDP") or s.get("PF:OPER") == "RUN"
                or not (on(s, "CHAN1:DISP") or on(s, "CHAN2:DISP")) or s.get("MATH:MODE") == "FFT"
                or s.get("DISP:TYPE") == "XY12"):
            return  # refused there (the rule `record` judges the refusals)
        if sweep != "AUTO" and orc.trigger_time(self.sc.signals, s)[0] is None:
            m.UNJUDGED["recorder: a sweep that waits for a trigger"] += 1
            return
        if s.get("TRIG:SWE") != sweep:
            self.sc.write(f":TRIGger:SWEep {sweep}")
            self.settle(2)
            self.sc.errors()
            s = self.kept_but(s, ("TRIG:SWE", "RUN"), f"TRIGger:SWEep {sweep}")
        if start == "stopped" and not self.sc.stopped():
            self.sc.write(":STOP")
            self.settle(2)
            s = self.kept_but(s, ("RUN",), "STOP before a recording")
        began = time.monotonic()
        self.sc.write(f":RECord:FRAMes {frames}")
        self.sc.opc()
        # The frames set: those asked, at most what the frame memory holds at the depth.
        held = orc.DEPTHS.get(str(s.get("ACQ:DEPT")))
        most = FRAME_MEMORY // held if held and s.get("ACQ:DEPT") != "AUTO" else frames
        taken = int(self.sc.ask(":RECord:FRAMes?"))
        if taken != min(frames, most) and not (s.get("ACQ:DEPT") == "AUTO" and 1 <= taken < frames):
            raise m.RecordFault(f"RECord:FRAMes {frames} at the depth {s.get('ACQ:DEPT')}: FRAMes? {taken}")
        frames = taken
        self.sc.write(":RECord:STARt ON")
        self.sc.opc()
        errors = self.sc.unexpected()
        if errors:
            raise m.ErrorFault(f"RECord:FRAMes, RECord:STARt ON in {sweep}, {start}: {errors}")
        bound = RECORD_WAIT + frames * (14 * s["TIM:SCAL"] + FRAME_WAIT)
        if not wait_until(lambda: self.sc.ask(":RECord:STARt?") == "0", bound):
            got = self.sc.ask(":RECord:ENABle?")
            self.sc.write(":RECord:ENABle OFF")
            self.settle(3)
            raise m.TriggerFault(f"a recording of {frames} frames in {sweep} begun {start} never ended "
                                 f"({bound:.0f} s; RECord:ENABle? {got})")
        took = time.monotonic() - began
        self.sc.write(f":RECord:CURRent {frames + 7}")
        self.sc.opc()
        last = self.sc.ask(":RECord:CURRent?")
        if last != str(frames):
            raise m.RecordFault(f"a recording of {frames} frames in {sweep} begun {start} (in {took:.1f} s): "
                                f"RECord:CURRent {frames + 7} shows frame {last}")
        shown = min(frame, frames)
        self.sc.write(f":RECord:CURRent {shown}")
        self.sc.opc()
        if self.sc.ask(":RECord:CURRent?") != str(shown):
            raise m.RecordFault(f"RECord:CURRent {shown} of {frames}: shows {self.sc.ask(':RECord:CURRent?')}")
        if play:
            self.sc.write(":RECord:PLAY ON")
            self.sc.opc()
            if self.sc.ask(":RECord:PLAY?") != "1":
                raise m.RecordFault("RECord:PLAY ON with frames recorded: PLAY? answers 0")
            self.sc.frames(3)
            self.sc.write(":RECord:PLAY OFF")
            self.sc.opc()
            if self.sc.ask(":RECord:PLAY?") != "0":
                raise m.RecordFault("RECord:PLAY OFF: PLAY? answers 1")
        errors = self.sc.unexpected()
        if errors:
            raise m.ErrorFault(f"the recorder's frames shown: {errors}")
        # Every frame is an acquisition of the signals and settings of the recording.
        self.stopped = True
        self.acq, self.acq_unknown = orc.Acquisition(self.sc.signals, s), False
        self.judge_frame(s)
        self.sc.write(":RECord:ENABle OFF")
        self.settle(3)
        self.sc.errors()
        if self.sc.ask(":RECord:ENABle?") != "0":
            raise m.RecordFault("RECord:ENABle OFF: ENABle? answers 1")
        self.kept_but(s, ("RUN", "PF:*"), "a recording and its end")
        # The recorder ran the sweep again: a single one that ended took a new acquisition.
        self.acq_due = self.stopped
        self.last_stopped = False

    def judge_frame(self, s):
        """The frame shown against the model: each channel's band on the
        screen and its WAVeform:DATA? columns."""
        panes, why = self.screen_panes(s)
        for ch in (1, 2):
            if not on(s, f"CHAN{ch}:DISP"):
                continue
            if why:
                _machine(self).UNJUDGED[f"recorded frame: {why}"] += 1
                continue
            self.until_holds(lambda: self.screen_is_model(s, ch, panes))
            self.record_is_model(s, ch, panes, why)
            _machine(self).JUDGED["recorded frames"] += 1
