"""The state explorer: hypothesis's stateful testing walks scopeapp on the
simulated board through random sequences of what users do (SCPI settings over
two VXI-11 links, panel keys into dev/keys, the signals in dev/signals, setups
saved and recalled, *RST, restarts on the kept root) and checks after each
step, once *OPC? answers 1, what must hold whatever came before:

- read-back = set: a setting reads back as set (or the nearest legal value);
  a refused one changes nothing and leaves an error; a done one leaves none;
  what a step did not touch keeps its value (through STOP/RUN, *RST to the
  defaults, a recall to what was saved, a restart to what was kept);
- screen = record: each channel's trace in dev/fb0 is the read-out's
  record (WAV:DATA?) in its pane, running (when the picture holds still
  between two looks) and stopped;
- record = signal: running on a steady sine, the record through its preamble
  is the applied signal (numpy), triggered at the level and slope set;
- readings = record: MEASure VMAX/VMIN/VPP/FREQuency agree with numpy on the
  record;
- liveness: every query answers, the second link's *IDN? answers while the
  first waits (for a setup block read, or behind its AUTO, *RST or recall),
  and a RUN takes a new acquisition.

The instrument is shared by the examples of a run (a restart is one of the
steps); each example begins from *RST with known signals."""
import argparse
import os
import shutil
import struct
import sys
import tempfile
import threading
import time
import traceback

import numpy as np
import pyvisa
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, rule
from pyvisa_py.protocols import rpc

import explore_oracles as orc
from explore_settings import DEFAULTS, ROLL_FROM, SETTINGS, SNAPSHOT, changed_outside, normal, on, probe_ratio, same
from scope_support import NO_ERROR, WAIT_LIMIT, wait_frames, wait_until
from test_vxi11 import Instrument, open_instr

KEYS = {  # panel key bytes (dev/keys) a user presses, by name
    "V/div right": 84, "V/div left": 85, "position up": 78, "position down": 79, "time base right": 86,
    "time base left": 87, "horizontal right": 80, "horizontal left": 81, "level up": 82, "level down": 83,
    "RUN/STOP": 59, "AUTO": 63, "MENU": 54, "CH1": 64, "CH2": 65, "MATH": 66, "HORI": 67, "TRIGGER": 69,
    "DEFAULT": 70, "F1": 49, "F2": 50, "F3": 51, "select push": 72, "select left": 77, "select right": 76,
    "position push": 73, "level push": 75, "time position push": 74,
}
BY_NAME = {s.name: s for s in SETTINGS}
IGNORED_ERRORS = set()  # error numbers a campaign passes over (--ignore-error)
IDN_WAIT_MS = []  # the second link's *IDN? times, for the campaign's report
STEPS = [0]  # steps checked, for the report
# What a restart does not keep: the math settings (a start sets arithmetic and
# empties the expression), the cursor lines (outside the EEPROM), the zoom
# window (zoom coming on picks one), the run state (a start runs), the
# pass/fail test (a start has it off) and the bus trigger patterns (the setup
# holds them, the EEPROM does not).
NOT_KEPT = ("FFT:WIND", "FILT:*", "MATH:*", "RUN", "CURS:A", "CURS:B", "TIM:WIND:*", "PF:*", "I2C:*", "CAN:*",
            "LIN:*", "SPI:*")
# What a setup does not hold: the language (a utility setting), the run state,
# and the cursor lines' positions (the cursor block is its menu image).
NOT_IN_SETUP = ("LANG", "RUN", "CURS:A", "CURS:B")
# What a recall restores in memory only: the measure sources (the EEPROM keeps
# its own, which a restart takes) until set again.
RECALLED_IN_MEMORY = ("MEAS:SOUR",)


class Session:
    """scopeapp on a root of its own, with two VXI-11 links."""

    def __init__(self, build):
        self.build = build
        self.tmp = tempfile.mkdtemp(prefix="explore-")
        self.root = os.path.join(self.tmp, "root")
        self.signals = {"ch1": orc.Signal(freq=1000.0), "ch2": orc.Signal(freq=2000.0, amp=0.5)}
        orc.write_signals(self.root, self.signals)
        self.inst = None
        self.start()

    def start(self):
        self.inst = Instrument(self.build, self.root, False)
        rpc.PMAP_PORT = self.inst.portmap
        self.rm = pyvisa.ResourceManager("@py")
        self.a = open_instr(self.rm)
        self.b = open_instr(self.rm)
        assert wait_until(lambda: self.a.query("*OPC?").strip() == "1"), "start-up never let the commands in"

    def stop(self):
        for link in (self.a, self.b):
            try:
                link.close()
            except Exception:  # noqa: BLE001 - the instrument may be gone
                pass
        self.rm.close()
        rc = self.inst.stop()
        assert rc == 0, f"scopeapp ended with status {rc}"

    def restart(self):
        self.stop()
        # The new run counts its frames from 0 in a file of its own.
        os.remove(os.path.join(self.root, "dev", "frames"))
        self.start()

    def close(self):
        self.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write(self, text):
        self.a.write(text)

    def ask(self, text):
        return self.a.query(text).strip()

    def opc(self):
        assert wait_until(lambda: self.ask("*OPC?") == "1"), "*OPC? never answered 1"

    def unexpected(self):
        """The errors queued, but for those a campaign passes over."""
        return [e for e in self.errors() if e.split(",")[0] not in IGNORED_ERRORS]

    def errors(self):
        out = []
        while True:
            e = self.ask(":SYSTem:ERRor?")
            if e == NO_ERROR or len(out) > 50:
                return out
            out.append(e)

    def key(self, code):
        with open(os.path.join(self.root, "dev", "keys"), "wb") as f:
            f.write(bytes([code]))

    def frames(self, n):
        wait_frames(self.root, n)

    def snapshot(self):
        snap = {}
        for q in SNAPSHOT:
            if q.when is None or q.when(snap):
                snap[q.key] = normal(self.ask(q.text))
        return snap

    def run_state(self):
        self.write(":PROC?")
        raw = self.a.read_raw()
        return struct.unpack("<i", raw[:4])[0]

    def stopped(self):
        """Stopped, or a single sweep done: PROC? 0, or 3 (also a running
        acquisition's state) with the trigger status STOP."""
        state = self.run_state()
        return state == 0 or (state == 3 and self.ask(":TRIGger:STATus?") == "STOP")

    def set_signals(self, signals):
        self.signals = signals
        orc.write_signals(self.root, signals)


SESSION = {}


def session():
    if "s" not in SESSION:
        SESSION["s"] = Session(SESSION["build"])
    return SESSION["s"]


def group_of(name):
    """The rule a setting belongs to: each group is a rule of its own, so
    settings get their share of the steps."""
    if name.startswith(("CH1", "CH2")):
        return "vertical"
    if name in ("time base", "time mode", "zoom scale", "display type", "hold-off", "multi-scope", "time offset"):
        return "horizontal"
    if name in ("acquire mode", "averages", "depth"):
        return "acquire"
    if name.startswith("trigger"):
        return "trigger"
    if name.startswith(("math", "filter", "FFT")):
        return "math"
    if name.startswith(("cursor", "measure")):
        return "cursor"
    return "display"


def _setting_rule(group):
    chosen = [s for s in SETTINGS if group_of(s.name) == group]

    def set_group(self, pick):
        self.set_one(pick)

    set_group.__name__ = set_group.__qualname__ = f"set_{group}"
    return rule(pick=st.one_of([st.tuples(st.just(s.name), s.values) for s in chosen]))(set_group)


def signal_strategy():
    return st.builds(orc.Signal, shape=st.sampled_from(["sine", "sine", "square", "triangle", "dc"]),
                     freq=st.sampled_from([50.0, 1000.0, 2000.0, 20000.0, 100000.0, 1e6]),
                     amp=st.sampled_from([0.2, 0.5, 1.0, 1.5, 3.0]),
                     offset=st.sampled_from([0.0, 0.0, 0.3, -0.5]),
                     noise=st.sampled_from([0.0, 0.0, 0.0, 0.05, 0.3]))


class Explorer(RuleBasedStateMachine):
    def __init__(self):
        super().__init__()
        self.sc = session()
        self.saved = None  # (snapshot, how) of the last setup saved
        self.stopped = False
        self.fresh = False  # a sweep begun since the signal last changed: its record is of the signal now
        self.rescaled_stopped = False  # a V/div or time base changed since STOP: nothing persisted is left
        self.refresh_needed = False
        self.in_memory = set()  # settings a recall set that the EEPROM does not hold

    # --- the start of every example -------------------------------------------------------------

    @initialize()
    def from_defaults(self):
        self.sc.set_signals({"ch1": orc.Signal(freq=1000.0), "ch2": orc.Signal(freq=2000.0, amp=0.5)})
        self.sc.write("*RST")
        self.sc.opc()
        self.sc.write(":RUN")
        self.sc.opc()
        self.sc.errors()
        self.before = self.sc.snapshot()
        self.check_defaults(self.before, "*RST")
        self.stopped = False
        self.in_memory = set()

    def check_defaults(self, snap, what):
        wrong = [f"{k} {snap.get(k)!r} (default {v!r})" for k, v in DEFAULTS.items()
                 if k in snap and not same(snap[k], normal(str(v)))]
        assert not wrong, f"after {what} not the defaults: " + ", ".join(wrong)

    def settle(self, frames=3):
        self.sc.opc()
        self.sc.frames(frames)

    # --- settings over SCPI ---------------------------------------------------------------------

    set_vertical = _setting_rule("vertical")
    set_horizontal = _setting_rule("horizontal")
    set_acquire = _setting_rule("acquire")
    set_display = _setting_rule("display")
    set_trigger = _setting_rule("trigger")
    set_math = _setting_rule("math")
    set_cursor = _setting_rule("cursor")

    def set_one(self, pick):
        name, value = pick
        setting = BY_NAME[name]
        before = self.before
        if not setting.when(before):
            return
        refused = setting.refused(value, before)
        command = setting.command.format(value)
        self.sc.write(command)
        self.settle(2)
        errors = self.sc.errors()
        after = self.sc.snapshot()
        if refused:
            assert errors, f"{command}: refused, yet no error"
            moved = changed_outside(before, after, ())
            assert not moved, f"{command}: refused, yet it changed {self.diff(before, after, moved)}"
        else:
            assert not errors, f"{command}: {errors}"
            want = setting.expect(value, before)
            want = normal(str(want)) if isinstance(want, str) else want
            if want is not None and setting.query in after:
                assert same(after[setting.query], want), \
                    f"{command}: reads back {after[setting.query]!r}, expected {want!r}"
            # An armed single sweep ends by itself, whatever the step.
            armed = ("RUN",) if before.get("TRIG:SWE") == "SINGle" else ()
            moved = changed_outside(before, after, setting.affects + armed + self.follows(setting, value, before))
            assert not moved, f"{command}: changed {self.diff(before, after, moved)}"
            self.in_memory.discard(setting.query)
            if self.stopped and setting.query in ("CHAN1:SCAL", "CHAN2:SCAL", "TIM:SCAL") \
                    and not same(before.get(setting.query), after.get(setting.query)):
                self.rescaled_stopped = True
        self.before = after

    def follows(self, setting, value, before):
        """Settings a change moves as the instrument documents: the trigger
        source and the menus' sources follow the channels switched off; the
        acquire mode falls back where the sweep rolls."""
        return ()

    @staticmethod
    def diff(before, after, keys):
        return ", ".join(f"{k} {before.get(k)!r} -> {after.get(k)!r}" for k in keys)

    # --- keys, run state, signal ----------------------------------------------------------------

    @rule(name=st.sampled_from(sorted(KEYS)))
    def press(self, name):
        self.sc.key(KEYS[name])
        self.settle(4)
        self.sc.errors()  # a key may show a message; its queue entries are not the point here
        self.before = self.sc.snapshot()
        was = self.stopped
        self.stopped = self.sc.stopped()
        if self.stopped:
            self.fresh = False
            if not was:
                self.rescaled_stopped = False

    @rule(how=st.sampled_from([":RUN", ":STOP", "KEY:RS", ":TRIGger:FORCe", ":TRIGger:SWEep SINGle;:RUN"]))
    def run_stop(self, how):
        self.sc.write(how)
        self.settle(3)
        errors = self.sc.unexpected()
        if how == "KEY:RS" and not (on(self.before, "CHAN1:DISP") or on(self.before, "CHAN2:DISP")):
            errors = [e for e in errors if not e.startswith("73,")]  # the key refused with no channel on
        assert not errors, f"{how}: {errors}"
        self.kept_but(self.before, ("TRIG:SWE", "RUN") if "SINGle" in how else ("RUN",), how)
        state = self.sc.run_state()
        self.stopped = self.sc.stopped()
        if how == ":STOP" or (how == "KEY:RS" and self.stopped):
            self.rescaled_stopped = False
        # A RUN or a single sweep done takes a new acquisition: of the signal now.
        self.fresh = (how != ":STOP" and not self.stopped) or (state == 3 and "SINGle" in how)

    @rule(ch1=signal_strategy(), ch2=signal_strategy())
    def apply_signal(self, ch1, ch2):
        self.sc.set_signals({"ch1": ch1, "ch2": ch2})
        self.settle(4)
        self.fresh = not self.stopped

    @rule()
    def autoset(self):
        self.sc.write(":AUTO")
        self.settle(4)
        self.sc.errors()
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()

    @rule()
    def reset(self):
        self.sc.write("*RST")
        self.settle(3)
        errors = self.sc.unexpected()
        assert not errors, f"*RST: {errors}"
        self.before = self.sc.snapshot()
        self.check_defaults(self.before, "*RST")
        self.stopped = self.sc.stopped()
        self.in_memory = set()

    @rule(lang=st.sampled_from(["ENGLish", "SIMPlifiedchinese"]))
    def language(self, lang):
        self.sc.write(f":SYSTem:LANGuage {lang}")
        self.settle(2)
        assert not self.sc.unexpected()
        assert self.kept_but(self.before, ("LANG",), "language")["LANG"] == lang

    # --- setups, restarts -----------------------------------------------------------------------

    @rule(name=st.sampled_from(["a", "b"]))
    def save_file(self, name):
        self.sc.write(f':FILE:SAVE "explore_{name}.dat"')
        self.settle(1)
        errors = self.sc.unexpected()
        assert not errors, f"saving a setup: {errors}"
        self.saved_files = getattr(self, "saved_files", {})
        self.saved_files[name] = dict(self.before)

    @rule(name=st.sampled_from(["a", "b"]))
    def recall_file(self, name):
        kept = getattr(self, "saved_files", {}).get(name)
        if kept is None:
            return
        self.sc.write(f':FILE:LOAD "explore_{name}.dat"')
        self.recalled(kept, f"recall of setup {name}")

    def recalled(self, kept, what):
        """After a recall: no error, and every setting the setup holds as saved."""
        self.settle(3)
        errors = self.sc.unexpected()
        assert not errors, f"{what}: {errors}"
        self.kept_but(kept, NOT_IN_SETUP, what)
        self.in_memory |= set(RECALLED_IN_MEMORY)

    def kept_but(self, kept, allowed, what):
        """Every setting of `kept` but those `allowed` answers as in it; the
        snapshot taken is the state from here on."""
        after = self.sc.snapshot()
        moved = changed_outside(kept, after, allowed)
        assert not moved, f"{what}: {self.diff(kept, after, moved)}"
        self.before = after
        self.stopped = self.sc.stopped()
        return after

    @rule()
    def setup_block(self):
        """SYSTem:SETup? read, the settings reset, the block sent back: the
        settings of the read come back."""
        kept = dict(self.before)
        block = self.sc.a.query_binary_values(":SYSTem:SETup?", datatype="B", container=bytes)
        self.sc.write("*RST")
        self.settle(1)
        self.sc.a.write_binary_values(":SYSTem:SETup ", list(block), datatype="B")
        self.recalled(kept, "setup block")

    @rule()
    def restart(self):
        kept = dict(self.before)
        self.sc.restart()
        self.settle(3)
        self.sc.errors()
        allowed = NOT_KEPT + tuple(self.in_memory)
        self.in_memory = set()
        none_on = kept.get("CHAN1:DISP") == 0.0 and kept.get("CHAN2:DISP") == 0.0
        if none_on:
            # A start with no channel on in the saved mask switches CH1 on.
            allowed += ("CHAN1:DISP", "TRIG:*", "MEAS:SOUR", "CURS:SOUR")
        if kept.get("TIM:INDP") == 1.0:
            # Multi-scope always starts off: the time bases, depth, trigger
            # and cursors are then the single oscilloscope's.
            allowed += ("TIM:*", "ACQ:*", "TRIG:*", "CURS:*", "DISP:TYPE")
        if kept.get("TRIG:SWE") == "SINGle":
            allowed += ("TRIG:SWE",)  # a start runs: a single sweep armed before is not
        after = self.kept_but(kept, allowed, "restart")
        assert not none_on or after.get("CHAN1:DISP") == 1.0, "restart with no channel on: CH1 not switched on"

    # --- what holds after every step ------------------------------------------------------------

    @invariant()
    def holds(self):
        if not hasattr(self, "before"):
            return
        try:
            self.every_invariant()
        except AssertionError as e:
            # Printed as found: a replay that goes otherwise reports only that.
            print(f"invariant failed after step {STEPS[0]}: {e}", file=sys.stderr, flush=True)
            raise

    def every_invariant(self):
        STEPS[0] += 1
        self.sc.opc()
        self.second_link_answers()
        snap = self.before
        if self.screen_comparable(snap):
            if not self.stopped:
                # Running, the screen and the read-out are taken a moment
                # apart: on a loaded machine a new acquisition (a new signal's
                # first, or a slow sweep's, seconds long) may come between
                # them. They agree once the same record stands in both.
                self.until_holds(lambda: self.screen_is_record(snap))
            else:
                self.screen_is_record(snap)
        self.cursors_read_the_record(snap)
        for ch in (1, 2):
            if self.steady_sine(snap, ch):
                self.until_holds(lambda: self.record_is_signal(snap, ch))
        errors = self.sc.unexpected()
        assert not errors, f"the checks' own queries left errors: {errors}"

    def until_holds(self, check):
        """check() until it raises no AssertionError, again after each new
        frame: a record taken before the step may still be shown for an
        acquisition or two (slow time bases, a loaded machine); the last
        failure when the wait runs out."""
        end = time.monotonic() + WAIT_LIMIT / 3
        while True:
            try:
                return check()
            except AssertionError:
                if time.monotonic() > end:
                    raise
            self.sc.frames(1)

    def steady_sine(self, s, ch):
        """Running on a noiseless periodic signal of CH`ch`, triggered on it
        by an edge inside its swing, all of it on the screen: the record is
        then the signal, each acquisition alike."""
        sig = self.sc.signals[f"ch{ch}"]
        if (self.stopped and not self.fresh) or sig.shape == "dc" or sig.noise or not on(s, f"CHAN{ch}:DISP"):
            return False
        if not (s.get("TRIG:MODE") == "EDGE" and s.get("TRIG:SWE") in ("AUTO", "NORMal")
                and s.get("TRIG:SOUR") == f"CHANnel{ch}" and s.get("TRIG:COUP") == "DC"
                and s.get(f"CHAN{ch}:COUP") == "DC" and not on(s, f"CHAN{ch}:INV")
                and s.get("TIM:MODE") == "MAIN" and not on(s, "TIM:INDP") and s.get("DISP:TYPE") == "YT"
                and s.get("TIM:SCAL", 1) < ROLL_FROM and not on(s, f"CHAN{ch}:VERN")
                and s.get("ACQ:TYPE") in ("NORMal", "HRESolution", "AVERage")):
            return False
        ratio = probe_ratio(s.get(f"CHAN{ch}:PROB", "1X"))
        vdiv, offs, level = s[f"CHAN{ch}:SCAL"], s[f"CHAN{ch}:OFFS"], s.get("TRIG:LEV")
        lo, hi = sig.offset - sig.amp, sig.offset + sig.amp
        if level is None or not (lo + 0.2 * sig.amp < level / ratio < hi - 0.2 * sig.amp):
            return False
        # All of the swing inside the screen, with a division to spare.
        top, bottom = (hi * ratio + offs) / vdiv, (lo * ratio + offs) / vdiv
        if top > 3.0 or bottom < -3.0 or (top - bottom) < 0.8:
            return False
        # A few cycles on the screen, none too fine for the columns.
        cycles = sig.freq * s["TIM:SCAL"] * 14
        return 1.0 <= cycles <= 40

    def record_is_signal(self, s, ch):
        """The record (through the preamble) is the applied signal triggered
        at the level and slope set: its crossing of the level at t = 0, each
        point on the signal within two codes and the time of two points; the
        measurements agree with numpy on the record."""
        sig = self.sc.signals[f"ch{ch}"]
        ratio = probe_ratio(s.get(f"CHAN{ch}:PROB", "1X"))
        level = s["TRIG:LEV"] / ratio
        rising = s.get("TRIG:SLOP") == "POSitive"
        codes = self.read_codes(ch)
        pre = orc.preamble(self.sc.ask(":WAVeform:PREamble?"))
        t, v, c = orc.record_volts(codes, pre)
        what = f"CH{ch} {sig.describe()} at {s['TIM:SCAL']:g} s/div, {s[f'CHAN{ch}:SCAL']:g} V/div, level {level:g}"
        assert len(t) >= 600, f"{what}: {len(t)} columns with data"
        v = v / ratio
        # The time the signal crosses the level with the slope: t = 0 there.
        fine = np.linspace(0, 1 / sig.freq, 20001)
        sv = sig.at(fine)
        edge = np.nonzero((sv[:-1] < level) & (sv[1:] >= level))[0] if rising else \
            np.nonzero((sv[:-1] > level) & (sv[1:] <= level))[0]
        assert len(edge), f"{what}: the signal never crosses the level"
        t0 = fine[edge[0]]
        want = sig.at(t + t0)
        slope = np.abs(np.gradient(sig.at(t + t0), t)) if len(t) > 1 else 0
        code_v = pre["yinc"] / ratio
        tol = 2.5 * code_v + slope * 2 * pre["xinc"] + 0.02 * sig.amp
        bad = np.abs(v - want) > tol
        if sig.shape == "square":  # the edges: a column holds both levels
            near = np.abs(((t + t0) * sig.freq * 2 + 0.5) % 1 - 0.5) < 3 * pre["xinc"] * sig.freq * 2
            bad &= ~near
        assert bad.sum() <= 0.03 * len(t), \
            (f"{what}: {int(bad.sum())} of {len(t)} points off the signal, e.g. t={t[bad][:3].tolist()} "
             f"read {v[bad][:3].round(3).tolist()} V, signal {want[bad][:3].round(3).tolist()} V")
        if s.get("MEAS:SOUR") == f"CHANnel{ch}" and s.get("ACQ:TYPE") != "AVERage":
            # The readings are in the probe's volts, as the record through its preamble.
            self.readings_are_record(ch, v * ratio, t, code_v * ratio, what)

    def readings_are_record(self, ch, v, t, code_v, what):
        got = {}
        for name in ("VMAX", "VMIN", "VPP", "FREQuency"):
            answer = self.sc.ask(f":MEASure:{name}? CHANnel{ch}")
            got[name] = None if answer.startswith("*") else float(answer)
        tol = 3 * code_v + 0.02 * (v.max() - v.min())
        for name, want in (("VMAX", v.max()), ("VMIN", v.min()), ("VPP", v.max() - v.min())):
            assert got[name] is not None and abs(got[name] - want) <= tol, \
                f"{what}: MEAS:{name}? {got[name]}, the record's {want:.4g}"
        mid = (v.max() + v.min()) / 2
        ups = orc.rising_crossings(t, v, mid)
        if len(ups) >= 3:
            want = (len(ups) - 1) / (ups[-1] - ups[0])
            assert got["FREQuency"] is not None and abs(got["FREQuency"] - want) <= 0.03 * want, \
                f"{what}: MEAS:FREQ? {got['FREQuency']}, the record's {want:.5g}"

    def second_link_answers(self):
        """Link B's *IDN? answers while link A asks a waveform."""
        result = {}

        def ask_b():
            t0 = time.monotonic()
            result["idn"] = self.sc.b.query("*IDN?")
            result["ms"] = (time.monotonic() - t0) * 1000

        t = threading.Thread(target=ask_b)
        t.start()
        self.sc.a.query_binary_values(":SYSTem:SETup?", datatype="B", container=bytes)
        t.join(WAIT_LIMIT)
        assert "idn" in result, "the second link's *IDN? never answered"
        IDN_WAIT_MS.append(result["ms"])

    def screen_comparable(self, s):
        """The screen shows each channel's record alone: Y-T, no grading, and
        no persistence, or persistence cleared by a scale change since STOP
        (what persisted at the old scale is gone)."""
        persisted = s.get("DISP:GRAD") != "MINimum" and not (self.stopped and self.rescaled_stopped)
        return (s.get("DISP:TYPE") == "YT" and not on(s, "TIM:INDP") and not on(s, "DISP:COLOR")
                and not persisted and s.get("MATH:MODE") != "FFT" and s.get("DISP:FORM") == "VECTors"
                and not on(s, "PF:ENAB"))  # the mask is drawn over the traces

    def cursors_read_the_record(self, s):
        """Time cursors on a channel shown, stopped: each line's time is its
        column's from the centre, and its value is the record's there."""
        src = s.get("CURS:SOUR")
        ch = {"CHANnel1": 1, "CHANnel2": 2}.get(src)
        if not (self.stopped and ch and s.get("CURS:TYPE") == "TIME" and s.get("DISP:TYPE") == "YT"
                and not on(s, "TIM:INDP") and s.get("TIM:MODE") == "MAIN" and on(s, f"CHAN{ch}:DISP")):
            return
        codes = self.read_codes(ch)
        pre = orc.preamble(self.sc.ask(":WAVeform:PREamble?"))
        for line in ("A", "B"):
            col = int(float(self.sc.ask(f":CURSor:CUR{line}?")))
            t = float(self.sc.ask(f":CURSor:{line}XValue?"))
            want = (col - orc.COLUMNS / 2) / 50 * s["TIM:SCAL"]
            assert abs(t - want) <= 1e-6 * s["TIM:SCAL"] + 1e-15, f"cursor {line} at column {col}: {t} s, expected {want}"
            if 0 < col < orc.COLUMNS and codes[col] > 0 and abs(codes[col] - orc.CENTRE) < orc.VISIBLE:
                v = float(self.sc.ask(f":CURSor:{line}YValue?"))
                near = codes[max(0, col - 1):col + 2]
                near = near[near > 0]
                lo, hi = ((near.min(), near.max()) if len(near) else (codes[col], codes[col]))
                vlo = (lo - pre["yref"] - pre["yorg"] - 2) * pre["yinc"]
                vhi = (hi - pre["yref"] - pre["yorg"] + 2) * pre["yinc"]
                assert vlo <= v <= vhi, f"cursor {line} at column {col} reads {v} V, the record {vlo:.4g}..{vhi:.4g} V"

    def read_codes(self, channel):
        self.sc.write(f":WAVeform:SOURce CHANnel{channel}")
        self.sc.write(":WAVeform:MODE NORMal")
        self.sc.write(":WAVeform:FORMat BYTE")
        return np.array(self.sc.a.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)

    def screen_is_record(self, s):
        """Each channel on: its trace on the screen is its record, when the
        picture held still over the read (stopped, or a steady trigger).
        A stopped screen may still take a redraw a frame or two after *OPC?
        (a recalled stop re-windows its record late): it must come to rest."""
        for ch in (1, 2):
            if not on(s, f"CHAN{ch}:DISP"):
                continue
            for attempt in range(8 if self.stopped else 3):
                self.sc.frames(2)
                first = orc.read_screen(self.sc.root).copy()
                codes = self.read_codes(ch)
                self.sc.frames(2)
                second = orc.read_screen(self.sc.root)
                hi1, _ = orc.screen_extent(first, ch)
                hi2, _ = orc.screen_extent(second, ch)
                if np.count_nonzero(np.abs(hi1 - hi2) > 2) <= 10:
                    pane = orc.ZOOMED if s.get("TIM:MODE") == "WINDow" else orc.FULL
                    faults = orc.compare_screen(codes, second, ch, pane)
                    if faults:
                        dump_screen(second, codes)
                    assert not faults, "; ".join(faults)
                    break
            else:
                if self.stopped:
                    raise AssertionError(f"CH{ch}: the stopped screen never held still between two looks")

    @rule(mode=st.sampled_from(["NORMal", "RAW", "MAXimum"]))
    def waveform_mode(self, mode):
        """WAVeform:MODE taken or refused whole: a refused mode (no such mode,
        RAW in roll or X-Y) leaves an error and MODE? as it was, a taken one
        reads back and leaves none; DATA? answers either way, an empty block
        only with an error."""
        was = self.sc.ask(":WAVeform:MODE?")
        self.sc.write(":WAVeform:MODE " + mode)
        self.sc.opc()
        errors = self.sc.errors()
        now = self.sc.ask(":WAVeform:MODE?")
        if mode == "MAXimum":
            assert errors, "WAVeform:MODE MAXimum: no such mode, yet no error"
        if errors:
            assert now == was, f"WAVeform:MODE {mode}: refused ({errors}), yet MODE? {was} -> {now}"
        else:
            assert now == mode, f"WAVeform:MODE {mode}: taken, yet MODE? answers {now}"
        # Read whole as it comes: pyvisa takes a block of length 0 for one of unknown length.
        self.sc.write(":WAVeform:DATA?")
        raw = self.sc.a.read_raw()
        assert raw[:1] == b"#" and raw[1:2].isdigit(), f"WAVeform:DATA? in {now}: no block: {raw[:16]!r}"
        digits = int(raw[1:2])
        length = int(raw[2:2 + digits] or b"0")
        assert len(raw) >= 2 + digits + length, f"WAVeform:DATA? in {now}: the block is cut short"
        errors = self.sc.errors()
        assert length or errors, f"WAVeform:DATA? in {now}: an empty block without an error"

    # --- every sweep takes a new acquisition ----------------------------------------------------

    @rule(how=st.sampled_from([":RUN", ":TRIGger:SWEep SINGle;:RUN", "KEY:RS", "RUN/STOP"]),
          scale=st.sampled_from([0.5, 1.6]))
    def sweep_after_signal_change(self, how, scale):
        """Stopped, the inputs' amplitudes change; a sweep begun by any means
        (RUN, a single sweep, KEY:RS, the RUN/STOP key) takes a new
        acquisition: each steady channel's record is the signal now,
        triggered where the level and slope hold on it."""
        self.sc.write(":STOP")
        self.settle(2)
        self.sc.set_signals({name: orc.Signal(sig.shape, sig.freq, sig.amp * scale, sig.offset, sig.noise)
                             for name, sig in self.sc.signals.items()})
        if how == "RUN/STOP":
            self.sc.key(KEYS[how])
        else:
            self.sc.write(how)
        self.settle(3)
        self.sc.errors()
        self.before = self.sc.snapshot()
        single = self.before.get("TRIG:SWE") == "SINGle"
        self.stopped = self.sc.stopped()
        self.rescaled_stopped = False
        self.fresh = True  # begun from STOP after the change: its record is of the signal now
        # The switches as the steady check reads them; a single sweep's record
        # is checked as a normal sweep's, once it ended.
        view = {k: (str(int(v)) if k.endswith((":DISP", ":INV", ":VERN", ":INDP")) and isinstance(v, float) else v)
                for k, v in self.before.items()}
        if single:
            view["TRIG:SWE"] = "NORMal"
        for ch in (1, 2):
            if not self.steady_sine(view, ch):
                continue
            if single:
                assert wait_until(lambda: self.sc.ask(":TRIGger:STATus?") == "STOP"), \
                    f"{how}: the single sweep never ended"
                self.settle(2)
            self.until_holds(lambda: self.record_is_signal(view, ch))

    # --- pass/fail and the recorder -------------------------------------------------------------

    @rule()
    def pass_fail_template(self):
        """PF:TEMPlate:CREate: a new mask while the test is on (its reference
        channel CH1 on), refused otherwise; no setting moves."""
        s = self.before
        self.sc.write(":PF:TEMPlate:CREate")
        self.settle(2)
        errors = self.sc.unexpected()
        refused = s.get("PF:ENAB") != 1.0 or s.get("CHAN1:DISP") != 1.0
        assert bool(errors) == refused, f"PF:TEMPlate:CREate ({'refused' if refused else 'taken'}): {errors}"
        self.kept_but(s, (), "PF:TEMPlate:CREate")

    @rule(frames=st.sampled_from([2, 5]))
    def record(self, frames):
        """A short recording started with RECord:STARt: RECord:ENABle? is 1
        while it runs and while its frames are kept, and CHANnel2:DISPlay ON
        is refused meanwhile; RECord:ENABle OFF gives the instrument back as it
        was. Refused (ENABle? 0) where the recorder cannot run."""
        s = self.before
        refused = (s.get("TIM:SCAL", 0) > 0.02 * (1 + 1e-9) or s.get("TIM:INDP") == 1.0
                   or s.get("PF:OPER") == "RUN" or (s.get("CHAN1:DISP") != 1.0 and s.get("CHAN2:DISP") != 1.0)
                   or s.get("MATH:MODE") == "FFT" or s.get("DISP:TYPE") == "XY12")
        if s.get("MATH:MODE") == "FFT" or s.get("DISP:TYPE") == "XY12" or self.stopped:
            return  # what the recorder does there is not this rule's
        self.sc.write(f":RECord:FRAMes {frames};:RECord:STARt ON")
        self.sc.opc()
        errors = self.sc.unexpected()
        if refused:
            assert errors, "RECord:STARt ON: refused, yet no error"
            assert self.sc.ask(":RECord:ENABle?") == "0"
            self.kept_but(s, (), "a refused recording")
            return
        assert not errors, f"RECord:STARt ON: {errors}"
        assert self.sc.ask(":RECord:ENABle?") == "1"
        assert wait_until(lambda: self.sc.ask(":RECord:STARt?") == "0"), "the recording never ended"
        assert self.sc.ask(":RECord:ENABle?") == "1"
        if s.get("CHAN2:DISP") != 1.0:
            self.sc.write(":CHANnel2:DISPlay ON")
            self.sc.opc()
            errors = self.sc.unexpected()
            assert errors and errors[0].startswith("22,"), f"CHANnel2:DISPlay ON while frames are kept: {errors}"
            assert self.sc.ask(":CHANnel2:DISPlay?") == "0"
        self.sc.write(":RECord:ENABle OFF")
        self.settle(3)
        assert self.sc.ask(":RECord:ENABle?") == "0"
        assert not self.sc.unexpected()
        self.kept_but(s, ("PF:*",), "a recording and its end")

    @rule(what=st.sampled_from(["autoset", "reset", "recall"]), name=st.sampled_from(["a", "b"]))
    def second_link_passes_key_operations(self, what, name):
        """Link A's AUTO, *RST or setup recall (each a key the main loop runs)
        sent three times, then a query: link B's *IDN?, sent after that
        query, answers before it (B waits for no key of A's); then the
        operation once more with its own checks."""
        if what == "recall" and name not in getattr(self, "saved_files", {}):
            return
        command = {"autoset": ":AUTO", "reset": "*RST", "recall": f':FILE:LOAD "explore_{name}.dat"'}[what]
        for _ in range(3):
            self.sc.write(command)
        self.sc.write(":CHANnel1:SCALe?")
        result = {}

        def ask_b():
            t0 = time.monotonic()
            result["idn"] = self.sc.b.query("*IDN?")
            result["b"] = time.monotonic()
            IDN_WAIT_MS.append((result["b"] - t0) * 1000)

        t = threading.Thread(target=ask_b)
        t.start()
        self.sc.a.read()
        a_done = time.monotonic()
        t.join(WAIT_LIMIT)
        assert "idn" in result, "the second link's *IDN? never answered"
        assert result["b"] < a_done, \
            f"the second link's *IDN? answered {1000 * (result['b'] - a_done):.0f} ms after the first link's {what}"
        {"autoset": self.autoset, "reset": self.reset, "recall": lambda: self.recall_file(name)}[what]()


def settings_for(steps, examples, derandomize, database, shrink=True):
    from hypothesis import HealthCheck, Phase, Verbosity, settings
    from hypothesis.database import DirectoryBasedExampleDatabase
    return settings(max_examples=examples, stateful_step_count=steps, deadline=None, derandomize=derandomize,
                    database=DirectoryBasedExampleDatabase(database) if database else None,
                    suppress_health_check=list(HealthCheck), print_blob=True,
                    phases=list(Phase) if shrink else [p for p in Phase if p != Phase.shrink],
                    verbosity=Verbosity.debug if os.environ.get("EXPLORE_VERBOSE") else Verbosity.normal)


def replay_kept(only=None):
    """The sequences the explorer found, each replayed from the defaults with
    the invariants checked after every step (those whose name holds `only`)."""
    import explore_kept
    failed = 0
    for name, steps in explore_kept.SEQUENCES:
        if only and only not in name:
            continue
        machine = Explorer()
        try:
            machine.from_defaults()
            machine.holds()
            for rule_name, kwargs in steps:
                getattr(machine, rule_name)(**kwargs)
                machine.holds()
            print(f"ok: kept sequence {name}", flush=True)
        except AssertionError as e:
            print(f"FAIL: kept sequence {name}: {e}", flush=True)
            failed += 1
    return failed


def dump_screen(px, codes):
    """With EXPLORE_DUMP set to a folder, a screen that disagrees with its
    record is kept there (a PNG and the codes) for a look."""
    folder = os.environ.get("EXPLORE_DUMP")
    if not folder:
        return
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    n = len(os.listdir(folder)) // 2
    rgb = ((px.astype(np.uint32)[..., None] >> np.array([16, 8, 0], dtype=np.uint32)) & 0xFF).astype(np.uint8)
    Image.fromarray(rgb).save(os.path.join(folder, f"screen-{n}.png"))
    np.save(os.path.join(folder, f"codes-{n}.npy"), np.asarray(codes))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--steps", type=int, default=12, help="steps an example at the most")
    ap.add_argument("--examples", type=int, default=6)
    ap.add_argument("--minutes", type=float, default=0, help="run examples until this many minutes passed")
    ap.add_argument("--database", default=None, help="hypothesis's example database (a folder)")
    ap.add_argument("--random", action="store_true", help="a new random walk (not the fixed one)")
    ap.add_argument("--no-shrink", action="store_true", help="report a failure as found, unshrunk")
    ap.add_argument("--kept", action="store_true", help="replay the kept sequences first")
    ap.add_argument("--no-walk", action="store_true", help="replay the kept sequences (--kept), walk nowhere")
    ap.add_argument("--only", default=None, help="replay only the kept sequences whose name holds this, no walk")
    ap.add_argument("--ignore-error", action="append", default=[],
                    help="an error number to pass over (a fault known and being mended), repeatable")
    args = ap.parse_args(argv)
    IGNORED_ERRORS.update(args.ignore_error)
    SESSION["build"] = os.path.abspath(args.build)
    from hypothesis.stateful import run_state_machine_as_test
    try:
        if args.only:
            return 1 if replay_kept(args.only) else 0
        if args.kept and replay_kept():
            return 1
        if args.no_walk:
            return 0
        if args.minutes:
            # Rounds until the time is up; a round that fails is reported and
            # the campaign goes on (the database tries the failure first next
            # time, so a fault mended meanwhile shows as such).
            # After a failure the rounds go on without the database (which
            # keeps the failure for the next campaign), so they walk new paths
            # rather than replaying it.
            end = time.monotonic() + 60 * args.minutes
            rounds, found, database = 0, [], args.database
            while time.monotonic() < end:
                rounds += 1
                try:
                    run_state_machine_as_test(Explorer, settings=settings_for(
                        args.steps, args.examples, False, database, not args.no_shrink))
                    print(f"round {rounds}: {args.examples} examples passed", flush=True)
                except Exception as e:  # noqa: BLE001 - every failure is reported, the campaign goes on
                    database = None
                    text = "".join(traceback.format_exception(e))
                    found.append(f"round {rounds}: {e!r}"[:2000])
                    print(f"round {rounds}: FAILED:\n{text}", flush=True)
                    try:
                        SESSION.pop("s").close()  # a fresh instrument for the next round
                    except Exception as e2:  # noqa: BLE001 - an instrument that ended badly is a finding too
                        found.append(f"round {rounds}: closing: {e2!r}")
            print(f"campaign: {rounds} rounds, {len(found)} failed", flush=True)
            if found:
                return 1
        else:
            run_state_machine_as_test(Explorer, settings=settings_for(args.steps, args.examples, not args.random,
                                                                       args.database, not args.no_shrink))
    finally:
        if "s" in SESSION:
            SESSION["s"].close()
        print(f"explorer: {STEPS[0]} steps checked", flush=True)
        if IDN_WAIT_MS:
            print(f"second link *IDN?: {len(IDN_WAIT_MS)} answers, median {np.median(IDN_WAIT_MS):.1f} ms, "
                  f"max {max(IDN_WAIT_MS):.1f} ms")
    print("explorer: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
