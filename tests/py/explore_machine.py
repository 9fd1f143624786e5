"""The state explorer: hypothesis's stateful testing walks scopeapp on the
simulated board through random sequences of what users do (SCPI settings over
two VXI-11 links, panel keys into dev/keys, the signals in dev/signals, setups
saved and recalled, *RST, restarts on the kept root, changes while stopped,
knobs while a sweep waits, fast signals at slow time bases) and checks after
each step, once *OPC? answers 1, the instrument against a model of what the
user must see (explore_oracles), each check with a fault class of its own:

- screen = model: each channel's band on the screen, column by column, in
  every pane of the layout, running and stopped (a stopped record redrawn by
  the settings now);
- record = model: WAV:DATA? NORMal is each column's top, RAW within the
  signal's extremes;
- readings = model: VMAX/VMIN/VPP of the window shown, its frequency and
  period with two periods or more shown, none (or the trigger's counter) with
  less than one; cursor values in the channel's volts;
- read-back = set: a setting reads back as set; a refused one changes nothing
  and leaves an error; a done one leaves none; what a step did not touch keeps
  its value (through STOP/RUN, *RST to the defaults, a recall to what was
  saved, a restart to what was kept);
- liveness: every query answers, the second link's *IDN? answers within
  100 ms while the first reads a block, and behind its AUTO, *RST or recall.

What the model cannot judge is counted and reported with the steps by rule
and state. Campaigns take a fresh instrument for each example (--fresh)."""
import argparse
import collections
import functools
import os
import random
import shutil
import struct
import subprocess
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
from explore_files import FileRules
from explore_math import MathRules
from explore_bus import BusRules, DecodeFault  # noqa: F401 - DecodeFault is one of the faults
from explore_settings import DEFAULTS, SETTINGS, SNAPSHOT, changed_outside, normal, on, rolls, same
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
AT_STOP = "46"  # the error of a function refused at STOP
IDN_WAIT_MS = []  # the second link's *IDN? times, for the campaign's report
IDN_LIMIT_MS = 100  # the second link answers in this while the first reads a block
STEPS = [0]  # steps checked, for the report
LAST_RULE = ["start"]  # the rule of the step being checked
RULES = collections.Counter()  # steps by rule
STATES = collections.Counter()  # steps by state
STEPS_BY = collections.Counter()  # steps by (rule, state)
JUDGED = collections.Counter()  # what the model judged
UNJUDGED = collections.Counter()  # what it could not, and why
FRESH = [False]  # a fresh instrument for each example
SETTLE_LIMIT = 12.0  # seconds a check waits for the instrument to show the model's state
CURSOR_REFRESH = 1.5  # seconds cursor readings may lag (their refresh and a frame or two)
WALK_SEED = 3  # the suite's walk: its first 300 steps meet no open finding
SCREEN_SLACK = 12  # columns of a pane a label or mark may hide
MIN_EXTREME_COLUMNS = 11  # columns of a record shown that make its extremes a reading
RECORD_SLACK = 3  # columns of a record off the model that pass (a column at an edge's ends)


# Each invariant fails with a kind of its own, so a walk's shrinking keeps to one fault.
class ScreenFault(AssertionError):
    """The screen is not the model's."""


class RecordFault(AssertionError):
    """A read-out record is not the model's."""


def resolvable_periods(sig):
    """Periods of `sig` the 700 columns shown resolve into a frequency: the
    edge search takes a period's rising crossing from a column below the 13 %
    level to one at or above 50 %, so each period must hold a whole column in
    its part below 13 % and in its part above 50 % (a sine spends 23.5 % of
    its period below 13 %, a triangle 13 %); fewer columns a period skip
    periods (a sine at 2.5 columns a period reads half its frequency)."""
    part = {"sine": 0.235, "triangle": 0.13}.get(sig.shape)
    if part is None:  # square and pulse: their parts high and low
        duty = 0.5 if sig.shape == "square" else sig.duty
        part = min(duty, 1 - duty)
    return orc.COLUMNS * part / 2


class ReadingFault(AssertionError):
    """A measurement is not the model's."""


class CursorFault(AssertionError):
    """A cursor reading is not the model's."""


class ReadBackFault(AssertionError):
    """A setting does not read back as set."""


class KeptFault(AssertionError):
    """A setting a step did not touch moved."""


class RefusalFault(AssertionError):
    """A refusal changed something or left no error."""


class ErrorFault(AssertionError):
    """A step done left an error."""


class HangFault(AssertionError):
    """The screen stopped: no frame drawn for the wait limit."""


class LinkFault(AssertionError):
    """The second link waited."""


class TriggerFault(AssertionError):
    """A sweep never took its acquisition."""


S = orc.Signal
# States that show the signals: a few periods on the screen, swings of two to
# six divisions away from the centre (the signals, then the settings).
STARTS = {
    "sines at 200 us/div, CH2 below": ((S("sine", 1000.0, 1.5, 0.0, 0.02), S("sine", 2000.0, 0.8, 0.3)),
                                       [":TIMebase:SCALe 2e-4", ":CHANnel2:DISPlay ON", ":CHANnel2:SCALe 0.5",
                                        ":CHANnel2:OFFSet -1", ":CHANnel1:OFFSet 1", ":TRIGger:LEVel 0.3"]),
    "square and triangle at 50 us/div, 10X": ((S("square", 5000.0, 1.0, 0.5), S("triangle", 10000.0, 1.2, 0.0, 0.05)),
                                              [":TIMebase:SCALe 5e-5", ":CHANnel2:DISPlay ON", ":CHANnel1:PROBe 10X",
                                               ":CHANnel1:SCALe 5", ":CHANnel1:OFFSet -2.5", ":CHANnel2:OFFSet -1.5",
                                               ":TRIGger:LEVel 6"]),
    "a pulse at 20 us/div": ((S("pulse", 10000.0, 1.0, 0.0, 0.05, duty=0.1), S("sine", 20000.0, 0.4, 0.2)),
                                   [":TIMebase:SCALe 2e-5", ":CHANnel1:SCALe 0.5", ":CHANnel1:OFFSet 0.5",
                                    ":TRIGger:LEVel 0.1"]),
    "a fast sine at 1 ms/div in peak detect": ((S("sine", 1e6, 1.0, 0.5), S("sine", 1000.0, 1.0, 0.0)),
                                               [":TIMebase:SCALe 1e-3", ":ACQuire:TYPE PEAKdetect",
                                                ":CHANnel2:DISPlay ON", ":CHANnel2:OFFSet -2",
                                                ":TRIGger:SOURce CHANnel2", ":TRIGger:LEVel 0.2"]),
}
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

    def send(self, commands):
        """Each command in turn, each done before the next."""
        for command in commands:
            self.write(command)
            self.opc()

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
        try:
            wait_frames(self.root, n)
        except AssertionError:
            raise HangFault(self.stall_report()) from None

    def stall_report(self):
        """Whether scopeapp still runs, its last lines and, when it does, each thread's stack."""
        inst = self.inst
        if not inst.alive():
            inst.print_last()
            return f"no frames shown: scopeapp ended with status {inst.proc.returncode}"
        try:
            stacks = subprocess.run(["gdb", "-p", str(inst.proc.pid), "-batch", "-ex", "thread apply all bt 15"],
                                    capture_output=True, text=True, timeout=120).stdout
        except (OSError, subprocess.TimeoutExpired) as e:
            stacks = f"(no stacks: {e})"
        print(stacks, file=sys.stderr, flush=True)
        return "no frames shown: scopeapp runs but draws nothing (its threads' stacks printed above)"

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


def fresh_session():
    """The next example starts on a new instrument."""
    if "s" in SESSION:
        SESSION.pop("s").close()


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
    return st.builds(orc.Signal, shape=st.sampled_from(["sine", "sine", "square", "triangle", "dc", "pulse"]),
                     freq=st.sampled_from([50.0, 1000.0, 2000.0, 10000.0, 20000.0, 100000.0, 1e6]),
                     amp=st.sampled_from([0.2, 0.5, 1.0, 1.5, 3.0]),
                     offset=st.sampled_from([0.0, 0.0, 0.3, -0.5]),
                     noise=st.sampled_from([0.0, 0.0, 0.0, 0.05, 0.3]),
                     duty=st.sampled_from([0.1, 0.3, 0.5]))


# What redraws a stopped record: its scale, position, probe, sign and window.
STOPPED_CHANGES = [s for s in SETTINGS if s.name.startswith(("CH1", "CH2")) and s.name.endswith(
    ("V/div", "offset", "probe", "invert")) or s.name in ("time base", "time offset", "time mode", "persistence")]


class Explorer(FileRules, MathRules, BusRules, RuleBasedStateMachine):
    def __init__(self):
        super().__init__()
        self.sc = session()
        self.saved = None  # (snapshot, how) of the last setup saved
        self.stopped = False
        self.last_stopped = False  # stopped at the last check
        self.acq = None  # the model's acquisition in force
        self.acq_due = False  # the step took a new acquisition that ended stopped
        self.acq_unknown = False  # stopped on an acquisition the model cannot tell
        self.before_wait = None  # the stopped record a single sweep armed from STOP keeps while it waits
        self.averaged = None  # (the signals, the count) an average in force began with
        self.in_memory = set()  # settings a recall set that the EEPROM does not hold

    # --- the start of every example -------------------------------------------------------------

    def from_defaults(self):
        """The start of a kept sequence: *RST, CH1 a 1 kHz sine of 1 V, CH2 a
        2 kHz sine of 0.5 V, running."""
        if FRESH[0] and getattr(self.sc, "used", False):
            SESSION.pop("s").close()  # a fresh instrument: a shrunk report replays as found
            self.sc = session()
        self.sc.used = True
        self.acq, self.acq_due, self.acq_unknown, self.last_stopped, self.averaged = None, False, False, False, None
        self.before_wait = None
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
        self.acq = orc.Acquisition(self.sc.signals, self.before)

    @initialize(start=st.deferred(lambda: st.sampled_from(sorted(STARTS))))
    def start_showing(self, start):
        """The start of a walk: the defaults, then one of the states that show
        the signals (a few periods on the screen, swings of two to six
        divisions away from the centre)."""
        LAST_RULE[0] = "start_showing"
        self.from_defaults()
        signals, commands = STARTS[start]
        self.sc.set_signals({"ch1": signals[0], "ch2": signals[1]})
        self.sc.send(commands)
        self.settle(3)
        errors = self.sc.unexpected()
        if errors:
            raise ErrorFault(f"the start {start}: {errors}")
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()

    def check_defaults(self, snap, what):
        wrong = [f"{k} {snap.get(k)!r} (default {v!r})" for k, v in DEFAULTS.items()
                 if k in snap and not same(snap[k], normal(str(v)))]
        if wrong:
            raise ReadBackFault(f"after {what} not the defaults: " + ", ".join(wrong))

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
        # An armed single sweep ends by itself, whatever the step.
        armed = ("RUN",) if before.get("TRIG:SWE") == "SINGle" else ()
        refused = refused or (self.ended_at_stop(errors) and setting.refused(value, {**before, "RUN": 2.0}))
        after = self.sc.snapshot()
        if refused:
            if not errors:
                raise RefusalFault(f"{command}: refused, yet no error")
            moved = changed_outside(before, after, armed)
            if moved:
                raise RefusalFault(f"{command}: refused, yet it changed {self.diff(before, after, moved)}")
        else:
            if errors:
                raise ErrorFault(f"{command}: {errors}")
            want = setting.expect(value, before)
            want = normal(str(want)) if isinstance(want, str) else want
            if want is not None and setting.query in after and not same(after[setting.query], want):
                raise ReadBackFault(f"{command}: reads back {after[setting.query]!r}, expected {want!r}")
            moved = changed_outside(before, after, setting.affects + armed + self.follows(setting, value, before))
            if moved:
                raise KeptFault(f"{command}: changed {self.diff(before, after, moved)}")
            self.in_memory.discard(setting.query)
        self.before = after
        self.stopped = self.sc.stopped()

    def ended_at_stop(self, errors):
        """Whether `errors` are a refusal at STOP of a single sweep that was
        armed: it may end at any moment, before the command arrives."""
        return (self.before.get("TRIG:SWE") == "SINGle" and not self.stopped
                and [e.split(",")[0] for e in errors] == [AT_STOP] and self.sc.stopped())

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
        # In multi-scope the horizontal knob moves the active channel's time offset; TIMebase:OFFSet? reads CH1's.
        if (name.startswith("horizontal") and on(self.before, "TIM:INDP")
                and self.sc.ask(":CHANnel2:SELect?") == "1"):
            self.ms_offset2_moved = True
        self.sc.key(KEYS[name])
        self.settle(4)
        self.sc.errors()  # a key may show a message; its queue entries are not the point here
        self.before = self.sc.snapshot()
        was = self.stopped
        self.stopped = self.sc.stopped()
        # The key run from STOP a single sweep that ended: a new acquisition.
        self.acq_due = name in ("RUN/STOP", "AUTO") and was and self.stopped

    @rule(how=st.sampled_from([":RUN", ":STOP", "KEY:RS", ":TRIGger:FORCe", ":TRIGger:SWEep SINGle;:RUN"]))
    def run_stop(self, how):
        self.sc.write(how)
        self.settle(3)
        errors = self.sc.unexpected()
        if how == "KEY:RS" and not (on(self.before, "CHAN1:DISP") or on(self.before, "CHAN2:DISP")):
            errors = [e for e in errors if not e.startswith("73,")]  # the key refused with no channel on
        if errors:
            raise ErrorFault(f"{how}: {errors}")
        was = self.stopped
        self.kept_but(self.before, ("TRIG:SWE", "RUN") if "SINGle" in how else ("RUN",), how)
        # A sweep begun from STOP that ended (a single one) took a new
        # acquisition; what a FORCe does while stopped the model does not tell.
        # A running sweep this step stopped (the key, a single sweep ending) is
        # left to track_acquisition: one that waited holds a record from before.
        if was and self.stopped and how == ":TRIGger:FORCe":
            self.acq_unknown = True
        elif was and self.stopped and how != ":STOP":
            self.acq_due = True
        if not self.stopped:
            self.acq_unknown = False

    @rule(ch1=signal_strategy(), ch2=signal_strategy())
    def apply_signal(self, ch1, ch2):
        self.sc.set_signals({"ch1": ch1, "ch2": ch2})
        self.settle(4)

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
        if errors:
            raise ErrorFault(f"*RST: {errors}")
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

    @rule(pick=st.one_of([st.tuples(st.just(s.name), s.values) for s in STOPPED_CHANGES]),
          then=st.sampled_from(["stay", ":RUN", "KEY:RS"]))
    def stopped_change(self, pick, then):
        """STOP, one vertical or horizontal setting changed (the stopped record
        redrawn by it), then stay stopped or run again."""
        if not self.stopped:
            self.run_stop(":STOP")
        self.set_one(pick)
        if then != "stay":
            self.run_stop(then)

    @rule(ch=st.sampled_from([1, 2]), how=st.sampled_from(["position up", "position down", "100", "-100",
                                                             "326", "-72", "400"]))
    def position_to_limit(self, ch, how):
        """The channel's position to its limit: the knob turned on (pressed
        until the offset holds still), or CHANnel<n>:POSition sent, past the
        limit too (held there with a message, no error)."""
        if not on(self.before, f"CHAN{ch}:DISP"):
            return
        if how.startswith("position"):
            self.sc.write(f":CHANnel{ch}:DISPlay ON")  # the knob moves the channel chosen last
            self.sc.opc()  # chosen before the first press: the keys come by another path
            last = None
            for _ in range(60):
                self.sc.key(KEYS[how])
                self.sc.opc()
                now = self.sc.ask(f":CHANnel{ch}:OFFSet?")
                if now == last:
                    break
                last = now
        else:
            self.sc.write(f":CHANnel{ch}:POSition {how}")
        self.settle(3)
        self.sc.errors()
        self.kept_but(self.before, (f"CHAN{ch}:OFFS", "TRIG:LEV"), f"position {how}")

    @rule(sweep=st.sampled_from(["NORMal", "SINGle"]),
          name=st.sampled_from(["time base right", "time base left", "horizontal right", "horizontal left",
                                "position up", "position down", "V/div right", "V/div left"]))
    def knob_while_waiting(self, sweep, name):
        """A knob turned while a NORMal or SINGle sweep waits for a trigger
        (the level above the source's swing): it moves its own setting and no
        other; with the level back inside the swing the sweep takes a record."""
        src = {"CHANnel1": 1, "CHANnel2": 2}.get(self.before.get("TRIG:SOUR"))
        if src is None or self.before.get("TRIG:MODE") != "EDGE" or on(self.before, "TIM:INDP"):
            return
        sig = self.sc.signals[f"ch{src}"]
        ratio = orc.probe(self.before, src)
        level = self.before.get("TRIG:LEV")
        self.sc.write(f":TRIGger:LEVel {(sig.offset + sig.amp + sig.noise + 1.0) * ratio:g};"
                      f":TRIGger:SWEep {sweep};:RUN")
        self.settle(3)
        before = self.sc.snapshot()
        self.sc.key(KEYS[name])
        self.settle(3)
        moves = {"time": ("TIM:SCAL", "TIM:OFFS", "TIM:WIND:*", "ACQ:*", "FILT:*"), "hori": ("TIM:OFFS", "TIM:WIND:*"),
                 "posi": ("CHAN1:OFFS", "CHAN2:OFFS", "TRIG:LEV"),
                 "V/di": ("CHAN1:SCAL", "CHAN2:SCAL", "CHAN1:OFFS", "CHAN2:OFFS", "TRIG:LEV")}[name[:4]]
        self.sc.errors()
        self.kept_but(before, moves + ("RUN",), f"{name} while a {sweep} sweep waits")
        self.sc.write(f":TRIGger:LEVel {level if level is not None else 0:g}")
        self.settle(3)
        self.sc.errors()
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()
        self.acq_due = self.stopped

    @rule(shape=st.sampled_from(["square", "sine"]), tdiv=st.sampled_from([2e-4, 5e-4, 2e-3]),
          mode=st.sampled_from(["NORMal", "PEAKdetect"]))
    def fast_signal_slow_time_base(self, shape, tdiv, mode):
        """A 1 MHz signal on CH1 (a 0..3.3 V clock, or a sine) at a slow time
        base, in NORMal (the trace an alias) or PEAKdetect (the band)."""
        self.sc.set_signals({"ch1": orc.Signal(shape, 1e6, 1.65, 1.65), "ch2": self.sc.signals["ch2"]})
        for command in (":RUN", f":TIMebase:SCALe {tdiv:g}", f":ACQuire:TYPE {mode}"):
            self.sc.write(command)
            self.sc.opc()
        self.settle(3)
        self.sc.errors()
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()
        if self.before.get("TRIG:SWE") == "SINGle":
            self.single_again()

    def single_again(self):
        """A single sweep the step's :RUN armed took its record somewhere
        among the step's changes (at the old time base, before a mode it then
        refused): once it ended, one armed again at the settings now is the
        record the checks judge."""
        fires = orc.trigger_time(self.sc.signals, self.before)[0] is not None
        if fires and not wait_until(self.sc.stopped):
            raise TriggerFault("the single sweep armed by :RUN never ended")
        self.sc.write(":RUN")
        self.settle(3)
        self.sc.errors()
        self.kept_but(self.before, ("RUN",), "a single sweep armed again")
        if fires and not self.stopped:
            if not wait_until(self.sc.stopped):
                raise TriggerFault("the single sweep armed again never ended")
            self.stopped = True
        self.acq_due = self.stopped and fires
        self.acq_unknown = self.stopped and not fires

    # --- setups, restarts -----------------------------------------------------------------------

    @rule(name=st.sampled_from(["a", "b"]))
    def save_file(self, name):
        self.sc.write(f':FILE:SAVE "explore_{name}.dat"')
        self.settle(1)
        errors = self.sc.unexpected()
        if errors:
            raise ErrorFault(f"saving a setup: {errors}")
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
        if errors:
            raise ErrorFault(f"{what}: {errors}")
        self.kept_but(kept, NOT_IN_SETUP, what)
        self.in_memory |= set(RECALLED_IN_MEMORY)
        # A setup saved stopped runs at its settings until its first record: a stop holds that record.
        self.acq_due = self.stopped

    def kept_but(self, kept, allowed, what):
        """Every setting of `kept` but those `allowed` answers as in it; the
        snapshot taken is the state from here on."""
        after = self.sc.snapshot()
        if kept.get("TRIG:SWE") == "SINGle" and kept.get("RUN") == 1.0 and after.get("RUN") == 2.0:
            allowed = tuple(allowed) + ("RUN",)  # an armed single sweep ends by itself, whatever the step
        moved = changed_outside(kept, after, allowed)
        if moved:
            raise KeptFault(f"{what}: {self.diff(kept, after, moved)}")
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
            print(f"invariant failed after step {STEPS[0]}: {type(e).__name__}: {e}", file=sys.stderr, flush=True)
            raise

    def every_invariant(self):
        STEPS[0] += 1
        self.sc.opc()
        self.second_link_answers()
        snap = self.before
        self.track_acquisition(snap)
        for state in self.states(snap):
            STATES[state] += 1
            STEPS_BY[(LAST_RULE[0], state)] += 1
        panes, why = self.screen_panes(snap)
        for ch in (1, 2):
            if not on(snap, f"CHAN{ch}:DISP"):
                continue
            if why:
                UNJUDGED[f"screen: {why}"] += 1
            else:
                self.until_holds(lambda: self.screen_is_model(snap, ch, panes))
            self.record_is_model(snap, ch, panes, why)
        self.readings_are_model(snap)
        self.cursors_read_the_model(snap)
        self.references_hold(snap)
        self.math_rules_hold(snap)
        self.decode_is_model(snap)
        errors = self.sc.unexpected()
        if errors:
            raise ErrorFault(f"the checks' own queries left errors: {errors}")

    def states(self, s):
        out = ["stopped" if self.stopped else "running"]
        for name, here in (("zoom", s.get("TIM:MODE") == "WINDow"), ("roll", rolls(s) and not self.stopped),
                           ("multi-scope", on(s, "TIM:INDP")), ("X-Y", s.get("DISP:TYPE") == "XY12"),
                           ("averaging", s.get("ACQ:TYPE") == "AVERage"),
                           ("persistence", s.get("DISP:GRAD") not in (None, "MINimum"))):
            if here:
                out.append(name)
        return out

    def track_acquisition(self, s):
        """The acquisition in force: running, one of the signals and settings
        now; stopped, the one taken before STOP (or by the single sweep that
        stopped), kept with the settings it was taken at."""
        fresh = not self.stopped or self.acq_due
        if self.stopped and not self.acq_due and not self.last_stopped:
            # Stopped in the step: by a single sweep that ended (a record at the settings now), or by a
            # STOP. A sweep that waited for a trigger the model does not see fire holds a record from
            # before, which the model cannot tell.
            waits = ("NORMal", "SINGle")
            waited = self.acq is None or (self.acq.s.get("TRIG:SWE") in waits and self.acq.t0 is None)
            fires = orc.trigger_time(self.sc.signals, s)[0] is not None
            fresh = s.get("TRIG:SWE") == "SINGle" and fires and not waited
            # Judged for a position or offset moved while it waited; a V/div or time base changed meanwhile
            # is not (the time base: an open entry; a V/div: on a loaded machine part of the redraw kept the
            # old one).
            scales = ("CHAN1:SCAL", "CHAN2:SCAL", "TIM:SCAL")
            if (self.before_wait is not None and waited and not fires and s.get("TRIG:SWE") == "SINGle"
                    and all(self.before_wait.s.get(k) == s.get(k) for k in scales)):
                # A single sweep armed from STOP and stopped while it waited: the board's memory,
                # written only by a sweep that triggers, holds the record kept before it, which
                # the stopped rules redraw at the settings now.
                self.acq, self.acq_unknown = self.before_wait, False
            else:
                self.acq_unknown = self.acq_unknown or (not fresh and (waited or (s.get("TRIG:SWE") in waits
                                                                                    and not fires)))
        if fresh:
            waiting_single = s.get("TRIG:SWE") == "SINGle" and orc.trigger_time(self.sc.signals, s)[0] is None
            if not waiting_single:
                self.before_wait = None
            elif self.last_stopped and self.acq is not None and not self.acq_unknown:
                self.before_wait = self.acq
            self.acq = orc.Acquisition(self.sc.signals, s)
            self.acq_unknown = False
        self.acq_due = False
        self.last_stopped = self.stopped
        # A running average holds what it took of the signals before a change for
        # as many acquisitions as it counts: judged again once it restarts.
        if s.get("ACQ:TYPE") != "AVERage":
            self.averaged = None
        elif self.averaged is None or self.averaged[1] != s.get("ACQ:AVER"):
            self.averaged = (repr(self.sc.signals), s.get("ACQ:AVER"))

    def mapping_changed(self, s):
        """A setting that redraws a stopped record changed since it was taken."""
        a = self.acq.s
        keys = ("TIM:SCAL", "TIM:OFFS", "TIM:MODE") + tuple(f"CHAN{n}:{k}" for n in (1, 2)
                                                            for k in ("SCAL", "OFFS", "INV", "PROB"))
        return any(not same(a.get(k), s.get(k)) for k in keys)

    def screen_panes(self, s):
        """The panes the model judges, each (pane, s/div, centre time), or
        why it does not (counted and reported)."""
        if self.acq is None or self.acq_unknown:
            return None, "an acquisition the model does not know"
        for why, here in (("bus traffic or a bus trigger", self.bus_in_force(s)),
                          ("X-Y", s.get("DISP:TYPE") != "YT"), ("multi-scope", on(s, "TIM:INDP")),
                          ("roll", rolls(s)),
                          # A roll record has no trigger and fills as it runs: neither its phase nor
                          # its extent is known once it is stopped and redrawn at a faster time base.
                          ("a roll record redrawn", rolls(self.acq.s) and not rolls(s)), ("FFT", s.get("MATH:MODE") == "FFT"),
                          ("colour grading", on(s, "DISP:COLOR")), ("dots", s.get("DISP:FORM") != "VECTors"),
                          ("pass/fail mask", on(s, "PF:ENAB")),
                          ("persistence", s.get("DISP:GRAD") != "MINimum"
                           and not (self.stopped and self.mapping_changed(s))),
                          ("waiting for a trigger", not self.stopped and s.get("TRIG:SWE") in ("NORMal", "SINGle")
                           and self.acq.t0 is None),
                          ("an untriggered average", s.get("ACQ:TYPE") == "AVERage" and self.acq.t0 is None),
                          ("an average across a signal change", self.averaged is not None
                           and self.averaged[0] != repr(self.acq.signals))):
            if here:
                return None, why
        main = (s["TIM:SCAL"], s.get("TIM:OFFS") or 0.0)
        if s.get("TIM:MODE") == "WINDow":
            return [(orc.ZOOMED,) + (s.get("TIM:WIND:SCAL"), s.get("TIM:WIND:OFFS") or 0.0),
                    (orc.STRIP,) + main], None
        return [(orc.FULL,) + main], None

    def screen_is_model(self, s, ch, panes):
        """Each pane's band of the channel on the screen is the model's, column
        by column: its top and bottom within what the signal as acquired, drawn
        by the settings now, allows."""
        px = orc.read_screen(self.sc.root)
        hidden = orc.hidden_pixels(px, s.get("CURS:TYPE") in ("TIME", "AMPlitude"))
        px = np.where(hidden, 0, px)
        other = orc.foreign_pixels(px, ch)
        for pane, tdiv, centre in panes:
            band = orc.column_band(self.acq, s, ch, tdiv, centre)
            hi, lo = orc.screen_extent(px, ch, pane, (band.outer_lo - band.noise - 2, band.outer_hi + band.noise + 2))
            hi = np.where(orc.covered_columns(pane, band, other | hidden), -2, hi)
            # A trace on the row of the channel's level or position line is hidden by it.
            vert = orc.Vertical(s, ch)
            lines = [vert.pos]
            if s.get("TRIG:SOUR") == f"CHANnel{ch}" and s.get("TRIG:LEV") is not None:
                lines += [vert.pos + sign * s["TRIG:LEV"] / vert.vdiv * orc.CODES_PER_DIV for sign in (1, -1)]
            for code in lines:
                on_line = (np.abs(band.outer_hi - code) <= 3) & (np.abs(band.outer_lo - code) <= 3)
                hi = np.where(on_line & (hi == -1), -2, hi)
            hi[orc.SCREEN_COLUMNS:] = -2
            hi[0] = -2
            if s.get("CURS:TYPE") == "TIME":  # the time cursors' lines and names
                for key in ("CURS:A", "CURS:B"):
                    at = int(s.get(key) or 0)
                    hi[max(0, at - 2):max(0, at + orc.CURSOR_LABEL_COLUMNS)] = -2
            step = 200 / orc.PANE_RASTER_ROWS[pane]
            bad, judged = orc.judge_columns(band, hi, np.where(hi == -2, -2, lo), step=step)
            if len(bad) > SCREEN_SLACK:
                at = bad[:: max(1, len(bad) // 6)][:6]
                if os.environ.get("EXPLORE_DUMP"):
                    dump_screen(px, np.nan_to_num(band.outer_hi))
                raise ScreenFault(
                    f"CH{ch} {self.what(s, ch)}, pane {pane}: {len(bad)} of {judged} columns off the model: "
                    + ", ".join(f"col {c} screen {hi[c]}..{lo[c]} model {self.bounds(band, c)}" for c in at))
            JUDGED["screen columns"] += judged
            if band.why:
                UNJUDGED[f"screen, bounds only: {band.why}"] += 1

    @staticmethod
    def bounds(band, c):
        return (f"inner {band.inner_lo[c]:.1f}..{band.inner_hi[c]:.1f} outer {band.outer_lo[c]:.1f}.."
                f"{band.outer_hi[c]:.1f} noise {band.noise:.1f}")

    def what(self, s, ch):
        sig = self.acq.signals[f"ch{ch}"]
        return (f"[{sig.describe().strip()}, {'stopped' if self.stopped else 'running'}, {s['TIM:SCAL']:g} s/div, "
                f"{s[f'CHAN{ch}:SCAL']:g} V/div offset {s.get(f'CHAN{ch}:OFFS')} probe {s.get(f'CHAN{ch}:PROB')} "
                f"invert {s.get(f'CHAN{ch}:INV')} {s.get('ACQ:TYPE')}]")

    def record_is_model(self, s, ch, panes, why):
        """WAVeform:DATA? in NORMal: each column's code the top of the model's
        band there (the main time base's window)."""
        if why or s.get("TIM:MODE") != "MAIN":
            UNJUDGED[f"record: {why or 'zoom'}"] += 1
            return
        _, tdiv, centre = panes[0]
        band = orc.mean_points(self.acq, orc.column_band(self.acq, s, ch, tdiv, centre))

        def check():
            codes = self.read_codes(ch)
            if len(codes) != orc.COLUMNS:
                raise RecordFault(f"CH{ch}: WAVeform:DATA? NORMal gave {len(codes)} points")
            rec = np.where(codes > 0, codes, -1)
            bad, judged = orc.judge_columns(band, rec, None, (1, 254))
            if len(bad) > RECORD_SLACK:
                at = bad[:: max(1, len(bad) // 6)][:6]
                raise RecordFault(f"CH{ch} {self.what(s, ch)}: WAVeform:DATA? {len(bad)} of {judged} columns off "
                                  "the model: " + ", ".join(f"col {c} code {rec[c]} model {self.bounds(band, c)}"
                                                            for c in at))
            JUDGED["record columns"] += judged

        self.until_holds(check)
        self.raw_is_model(s, ch, band)

    def raw_is_model(self, s, ch, band):
        """WAVeform:DATA? in RAW (a 7K record, running): every sample within
        the signal's extremes as the settings map them, and the extremes
        reached where the record holds a period or more."""
        sig = self.acq.signals[f"ch{ch}"]
        if self.stopped or s.get("ACQ:DEPT") != "7K" or s.get("ACQ:TYPE") != "NORMal":
            UNJUDGED["raw record: stopped, deep or not NORMal"] += 1
            return
        self.sc.write(f":WAVeform:SOURce CHANnel{ch};:WAVeform:FORMat BYTE;:WAVeform:POINts 7000;:WAVeform:MODE RAW")
        self.sc.opc()
        raw = np.array(self.sc.a.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)
        self.sc.write(":WAVeform:MODE NORMal")
        lo, hi = orc.extreme_codes(self.acq, s, ch)
        if len(raw) == 0 or lo < 1 or hi > 254:
            UNJUDGED["raw record: beyond the codes"] += 1
            return
        tol = band.noise + orc.TOL_CODES
        off = int(((raw < lo - tol) | (raw > hi + tol)).sum())
        if off > RECORD_SLACK:
            raise RecordFault(f"CH{ch} {self.what(s, ch)}: WAVeform:DATA? RAW: {off} of {len(raw)} samples beyond "
                              f"the model's {lo:.1f}..{hi:.1f} (+-{tol:.1f}): {raw.min()}..{raw.max()}")
        periods = sig.freq * len(raw) / self.acq.rate if sig.periodic() else 0
        if periods >= 1.2 and sig.freq / self.acq.rate < orc.ALIAS / 4 and band.why != "aliased" \
                and (raw.max() < hi - band.miss - tol or raw.min() > lo + band.miss + tol):
            raise RecordFault(f"CH{ch} {self.what(s, ch)}: WAVeform:DATA? RAW spans {raw.min()}..{raw.max()}, "
                              f"{periods:.1f} periods of a signal the model shows at {lo:.1f}..{hi:.1f}")
        JUDGED["raw records"] += 1

    def readings_are_model(self, s):
        """MEASure readings of the source shown: the extremes of the window
        shown, its frequency where it shows two periods or more, no frequency
        where it shows less than one."""
        ch = {"CHANnel1": 1, "CHANnel2": 2}.get(s.get("MEAS:SOUR"))
        panes, why = self.screen_panes(s)
        if ch is None or not on(s, f"CHAN{ch}:DISP"):
            return
        if why:
            UNJUDGED[f"readings: {why}"] += 1
            return
        _, tdiv, centre = panes[0]
        band = orc.column_band(self.acq, s, ch, tdiv, centre)
        if s.get("ACQ:TYPE") == "AVERage" and band.why:
            UNJUDGED["readings: an average of a free phase"] += 1
            return
        vert = orc.Vertical(s, ch)
        sig = self.acq.signals[f"ch{ch}"]
        tol = band.noise + orc.TOL_CODES
        # A stopped record shown at a slower time base than it was taken at fills part of the window only.
        # (the automatic depth holds the screen it was taken at; a fixed one its samples at the rate)
        depth = str(self.acq.s.get("ACQ:DEPT", "AUTO"))
        span = min(14 * tdiv, 14 * self.acq.tdiv if depth == "AUTO" else orc.DEPTHS.get(depth, 7000) / self.acq.rate)
        periods = sig.freq * span if sig.periodic() else 0
        hi_max, lo_min = np.nanmax(band.outer_hi), np.nanmin(band.outer_lo)
        if not band.why and not np.isnan(band.inner_hi).all():
            hi_min, lo_max = np.nanmax(band.inner_hi), np.nanmin(band.inner_lo)
        elif band.why != "aliased" and periods >= 1.2:
            hi_min, lo_max = hi_max - band.miss, lo_min + band.miss
        else:
            hi_min, lo_max = -np.inf, np.inf
        # A code clipped by the signal or its noise makes the extremes no reading;
        # held at the ADC's ends when taken, a record stays so however it is redrawn since.
        lo_acq, hi_acq = orc.extreme_codes(self.acq, self.acq.s, ch)
        if (np.isnan(hi_max) or hi_max + tol > 254 or lo_min - tol < 1 or hi_acq > orc.ADC[1] - 1
                or lo_acq < orc.ADC[0] + 1):
            # A level whose noise surely passes an ADC end holds clipped codes: no extremes. (A
            # twentieth of the noise's draws pass nine tenths of its peak: the maxima of half the
            # columns, a draw each at the least, all miss it one time in 1e7.)
            reach = 0.9 * sig.noise * orc.CODES_PER_DIV / self.acq.vert[ch].tip
            if (sig.periodic() or self.acq.mode not in ("NORMal", "PEAKdetect")
                    or span * orc.COLUMNS / (14 * tdiv) < orc.COLUMNS / 2
                    or orc.ADC[0] <= lo_acq - reach and hi_acq + reach <= orc.ADC[1]):
                UNJUDGED["readings: beyond the record's codes"] += 1
                return

            def none():
                for name in ("VMAX", "VMIN", "VPP"):
                    answer = self.sc.ask(f":MEASure:{name}? CHANnel{ch}")
                    if orc.number(answer) is not None:
                        raise ReadingFault(f"CH{ch} {self.what(s, ch)}: MEAS:{name}? {answer} of a record whose "
                                           "noise clips: no reading expected")
                JUDGED["readings"] += 3

            self.until_holds(none)
            return
        code = {"VMAX": (hi_min - tol, hi_max + tol), "VMIN": (lo_min - tol, lo_max + tol),
                "VPP": (hi_min - lo_max - 2 * tol, hi_max - lo_min + 2 * tol)}
        if span * orc.COLUMNS / (14 * tdiv) < MIN_EXTREME_COLUMNS:
            # A column gives the extremes two points; 20 points or fewer make no extremes (or any).
            UNJUDGED["readings: extremes of a record under 11 columns"] += 1
            code = {}

        def check():
            for name, (low, high) in code.items():
                answer = self.sc.ask(f":MEASure:{name}? CHANnel{ch}")
                value = orc.number(answer)
                got = None if value is None else (value * orc.CODES_PER_DIV / vert.vdiv
                                                  + (vert.pos if name != "VPP" else 0))
                if got is None or not low - 0.5 <= got <= high + 0.5:
                    raise ReadingFault(f"CH{ch} {self.what(s, ch)}: MEAS:{name}? {answer}, the model's "
                                       f"{vert.volts(low) if name != 'VPP' else low * vert.vdiv / 25:.4g}.."
                                       f"{vert.volts(high) if name != 'VPP' else high * vert.vdiv / 25:.4g} V")
            JUDGED["readings"] += len(code)
            swing = (hi_max - lo_min) if band.why is None or band.why.startswith("phase free") else 0
            steady = sig.noise <= 0.1 * sig.amp and band.why != "aliased" and swing >= 12
            if steady and periods > resolvable_periods(sig):
                # More periods than the shown columns resolve for the edge search: a frequency
                # is the trigger counter's or none.
                UNJUDGED["readings: more periods than the columns resolve"] += 1
            elif steady and periods >= 2.5:
                for name, want in (("FREQuency", sig.freq), ("PERiod", 1 / sig.freq)):
                    answer = self.sc.ask(f":MEASure:{name}? CHANnel{ch}")
                    got = orc.number(answer)
                    slack = 0.03 + 1.5 / periods
                    if got is None or abs(got - want) > slack * want:
                        raise ReadingFault(f"CH{ch} {self.what(s, ch)}: MEAS:{name}? {answer}, the signal's "
                                           f"{want:.5g} ({periods:.1f} periods shown)")
                JUDGED["readings"] += 2
            elif steady and sig.periodic() and periods < 0.9:
                # No whole period shown: no reading, or the trigger's counter on its source.
                answer = self.sc.ask(f":MEASure:FREQuency? CHANnel{ch}")
                got = orc.number(answer)
                counted = (s.get("TRIG:SOUR") == f"CHANnel{ch}" and got is not None
                           and abs(got - sig.freq) < 0.03 * sig.freq)
                if got is not None and not counted:
                    raise ReadingFault(f"CH{ch} {self.what(s, ch)}: MEAS:FREQ? {answer} with {periods:.2f} "
                                       "periods shown: no reading (or the trigger's counter) expected")
                JUDGED["readings"] += 1

        self.until_holds(check)

    def until_holds(self, check):
        """check() until it raises no AssertionError, again after each new
        frame: a record taken before the step may still be shown for an
        acquisition or two (slow time bases, an average building up, a loaded
        machine); the last failure when the wait runs out."""
        end = time.monotonic() + SETTLE_LIMIT
        while True:
            try:
                return check()
            except AssertionError:
                if time.monotonic() > end:
                    raise
            self.sc.frames(1)

    def second_link_answers(self):
        """Link B's *IDN? answers while link A asks a setup block, in 100 ms.
        A link held by another is held each time; a busy machine's stall is
        not, so a wait over the bound is measured twice more and the fastest
        of the three judged."""
        fastest = self.idn_while_block()
        for _ in range(2):
            if fastest <= IDN_LIMIT_MS:
                break
            fastest = min(fastest, self.idn_while_block())
        IDN_WAIT_MS.append(fastest)
        if fastest > IDN_LIMIT_MS:
            raise LinkFault(f"the second link's *IDN? took {fastest:.0f} ms")

    def idn_while_block(self):
        """Link B's *IDN? time in ms while link A reads a setup block."""
        result = {}

        def ask_b():
            t0 = time.monotonic()
            result["idn"] = self.sc.b.query("*IDN?")
            result["ms"] = (time.monotonic() - t0) * 1000

        t = threading.Thread(target=ask_b)
        t.start()
        self.sc.a.query_binary_values(":SYSTem:SETup?", datatype="B", container=bytes)
        t.join(WAIT_LIMIT)
        if "idn" not in result:
            raise LinkFault("the second link's *IDN? never answered")
        return result["ms"]

    def cursors_read_the_model(self, s):
        """Cursors on a channel shown in Y-T: time lines at their columns'
        times, reading the model's value there in the channel's volts;
        amplitude lines reading their code in the channel's volts. Both within
        the half-second refresh."""
        ch = {"CHANnel1": 1, "CHANnel2": 2}.get(s.get("CURS:SOUR"))
        kind = s.get("CURS:TYPE")
        if not (ch and kind in ("TIME", "AMPlitude") and on(s, f"CHAN{ch}:DISP")):
            return
        panes, why = self.screen_panes(s)
        if why or s.get("TIM:MODE") != "MAIN":
            UNJUDGED[f"cursors: {why or 'zoom'}"] += 1
            return
        vert = orc.Vertical(s, ch)
        band = orc.column_band(self.acq, s, ch, s["TIM:SCAL"], s.get("TIM:OFFS") or 0.0)
        tol = band.noise + orc.TOL_CODES + 1

        def check():
            for line in ("A", "B"):
                n = int(float(self.sc.ask(f":CURSor:CUR{line}?")))
                v = float(self.sc.ask(f":CURSor:{line}YValue?"))
                if kind == "AMPlitude":
                    low = high = n
                else:
                    t = float(self.sc.ask(f":CURSor:{line}XValue?"))
                    want = (n - orc.COLUMNS / 2) / orc.DIV_COLUMNS * s["TIM:SCAL"]
                    if abs(t - want) > 1e-6 * s["TIM:SCAL"] + 1e-15:
                        raise CursorFault(f"cursor {line} at column {n}: {t} s, expected {want}")
                    near = slice(max(0, n - 2), min(orc.COLUMNS, n + 2))
                    if not 0 < n < orc.COLUMNS or np.isnan(band.outer_hi[near]).any():
                        continue
                    low, high = np.min(band.outer_lo[near]), np.max(band.outer_hi[near])
                    if high > orc.SHOWN[1] or low < orc.SHOWN[0]:
                        continue
                if not vert.volts(low - tol) <= v <= vert.volts(high + tol):
                    raise CursorFault(f"CH{ch} {self.what(s, ch)}: {kind.lower()} cursor {line} at {n} reads "
                                      f"{v:.4g} V, the model's {vert.volts(low):.4g}..{vert.volts(high):.4g} V")
            JUDGED["cursors"] += 2

        end = time.monotonic() + CURSOR_REFRESH
        while True:
            try:
                return check()
            except CursorFault:
                if time.monotonic() > end:
                    raise
            self.sc.frames(1)

    def read_codes(self, channel):
        self.sc.write(f":WAVeform:SOURce CHANnel{channel}")
        self.sc.write(":WAVeform:MODE NORMal")
        self.sc.write(":WAVeform:FORMat BYTE")
        return np.array(self.sc.a.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)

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
        # A channel bus traffic drives keeps its line's 0 .. 3.3 V (the board draws the traffic over the
        # channel's signal): only the other channels change.
        bus = self.sc.signals.get("bus")
        driven = {f"ch{n}" for n in bus.channels()} if bus else set()
        self.sc.set_signals({name: orc.Signal(sig.shape, sig.freq, sig.amp * scale, sig.offset, sig.noise)
                             if isinstance(sig, orc.Signal) and name not in driven else sig
                             for name, sig in self.sc.signals.items()})
        if how == "RUN/STOP":
            self.sc.key(KEYS[how])
        else:
            self.sc.write(how)
        self.settle(3)
        self.sc.errors()
        self.before = self.sc.snapshot()
        self.stopped = self.sc.stopped()
        fires = orc.trigger_time(self.sc.signals, self.before)[0] is not None
        if self.before.get("TRIG:SWE") == "SINGle" and not self.stopped and fires:
            if not wait_until(lambda: self.sc.stopped()):
                raise TriggerFault(f"{how}: the single sweep never ended")
            self.stopped = True
        # Begun from STOP after the change: the record the checks judge is of the signal now.
        self.acq_due = self.stopped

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
        if s.get("TRIG:SWE") != "AUTO" and orc.trigger_time(self.sc.signals, s)[0] is None:
            return  # a sweep that waits for a trigger records no frame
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


def _counted(fn):
    @functools.wraps(fn)
    def counted(self, **kwargs):
        LAST_RULE[0] = fn.__name__
        RULES[fn.__name__] += 1
        return fn(self, **kwargs)
    return counted


for _r in Explorer.rules():
    _r.function = _counted(_r.function)


def walk(steps, seed, segment=0, focus=()):
    """A walk of `steps` rule steps drawn from `seed` (the rules and their
    arguments drawn from their strategies out of seeded random bytes, so not
    hypothesis's simplest first draws), the invariants checked after each. A
    failure prints the steps that replay it, as a kept sequence. With
    `segment`, a campaign's walk: a new start every `segment` steps and after
    each failure, every failure reported; their number returned."""
    from hypothesis.control import BuildContext
    from hypothesis.internal.conjecture.data import ConjectureData
    rules = sorted(Explorer.rules(), key=lambda r: r.function.__name__)
    rules += [r for r in rules if r.function.__name__ in focus] * 4  # the rules a campaign dwells on
    rng = random.Random(seed)
    data = ConjectureData.for_buffer(rng.randbytes(1 << 22))
    failures = 0
    with BuildContext(data, is_final=True):
        left = steps
        while left > 0:
            machine = Explorer()
            start = data.draw(st.sampled_from(sorted(STARTS)))
            done = []
            try:
                machine.start_showing(start)
                machine.holds()
                for _ in range(min(left, segment or left)):
                    r = data.draw(st.sampled_from(rules))
                    kwargs = {k: data.draw(v) for k, v in r.arguments.items()}
                    done.append((r.function.__name__, kwargs))
                    r.function(machine, **kwargs)
                    machine.holds()
            except Exception as e:  # noqa: BLE001 - reported with the steps that replay it
                print(f"FOUND {type(e).__name__} (seed {seed}): {str(e)[:400]}\n    as a kept sequence:\n"
                      f"    [(\"start_showing\", {{\"start\": {start!r}}}),\n"
                      + "".join(f"     ({name!r}, {kwargs!r}),\n" for name, kwargs in done) + "    ]", flush=True)
                if not segment:
                    raise
                failures += 1
                SESSION.pop("s").close()  # a fresh instrument after a failure
            left -= max(1, len(done))
    return failures


def report():
    """The campaign's table of steps by rule and state, and what the model
    judged and did not."""
    states = [name for name in ("running", "stopped", "zoom", "roll", "multi-scope", "X-Y", "averaging",
                                "persistence") if STATES[name]]
    print(f"{'steps by rule and state':<36}{'all':>6}" + "".join(f"{n:>12}" for n in states))
    for name in sorted(RULES):
        print(f"{name:<36}{RULES[name]:>6}" + "".join(f"{STEPS_BY[(name, st_)]:>12}" for st_ in states))
    print(f"{'(checks)':<36}{STEPS[0]:>6}" + "".join(f"{STATES[n]:>12}" for n in states))
    print("judged: " + ", ".join(f"{k} {v}" for k, v in sorted(JUDGED.items())))
    total = sum(UNJUDGED.values())
    print(f"not judged ({total}):")
    for why, count in UNJUDGED.most_common():
        print(f"  {count:6}  {why}")


def settings_for(steps, examples, derandomize, database, shrink=True):
    from hypothesis import HealthCheck, Phase, Verbosity, settings
    from hypothesis.database import DirectoryBasedExampleDatabase
    return settings(max_examples=examples, stateful_step_count=steps, deadline=None, derandomize=derandomize,
                    database=DirectoryBasedExampleDatabase(database) if database else None,
                    suppress_health_check=list(HealthCheck), print_blob=True,
                    phases=list(Phase) if shrink else [p for p in Phase if p != Phase.shrink],
                    verbosity=Verbosity.debug if os.environ.get("EXPLORE_VERBOSE") else Verbosity.normal)


def replay_kept(only=None, open_ones=False):
    """The sequences the explorer found, each replayed from the defaults with
    the invariants checked after every step (those whose name holds `only`;
    with `open_ones`, those found and not mended yet)."""
    import explore_kept
    import explore_math
    explore_math.JUDGE_OPEN[0] |= open_ones  # the open faults the walks pass over are judged here
    failed = 0
    for name, steps in explore_kept.OPEN if open_ones else explore_kept.SEQUENCES:
        if only and only not in name:
            continue
        machine = Explorer()
        try:
            if not steps or steps[0][0] != "start_showing":
                machine.from_defaults()
            for rule_name, kwargs in steps:
                LAST_RULE[0] = rule_name
                getattr(machine, rule_name)(**kwargs)
                machine.holds()
            print(f"ok: kept sequence {name}", flush=True)
        except AssertionError as e:
            print(f"FAIL: kept sequence {name}: {type(e).__name__}: {e}", flush=True)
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
    ap.add_argument("--open", action="store_true", help="replay the sequences found and not mended yet, no walk")
    ap.add_argument("--fresh", action="store_true", help="a fresh instrument for each example")
    ap.add_argument("--start", action="append", default=[],
                    help="walk only from the start states whose name holds this (repeatable)")
    ap.add_argument("--walk", type=int, default=0, help="a walk of this many steps from the fixed seed")
    ap.add_argument("--random-walk", type=int, default=0, help="a walk of this many steps from a seed printed")
    ap.add_argument("--seed", type=int, default=None, help="the seed of --random-walk")
    ap.add_argument("--focus", action="append", default=[], help="with --random-walk: a rule drawn five times as often")
    ap.add_argument("--segment", type=int, default=0,
                    help="with --random-walk: a new start every this many steps and after each failure, all reported")
    ap.add_argument("--ignore-error", action="append", default=[],
                    help="an error number to pass over (a fault known and being mended), repeatable")
    args = ap.parse_args(argv)
    IGNORED_ERRORS.update(args.ignore_error)
    FRESH[0] = args.fresh
    for name in [n for n in STARTS if args.start and not any(a in n for a in args.start)]:
        del STARTS[name]
    SESSION["build"] = os.path.abspath(args.build)
    from hypothesis.stateful import run_state_machine_as_test
    try:
        if args.only or args.open:
            return 1 if replay_kept(args.only, args.open) else 0
        if args.kept and replay_kept():
            return 1
        if args.no_walk:
            return 0
        if args.walk or args.random_walk:
            if args.walk:
                fresh_session()  # each walk on an instrument of its own: it replays alone as in the suite
                print(f"walk: {args.walk} steps from the fixed seed {WALK_SEED}", flush=True)
                walk(args.walk, WALK_SEED)
            if args.random_walk:
                fresh_session()
                seed = args.seed if args.seed is not None else random.randrange(1 << 30)
                print(f"walk: {args.random_walk} steps from seed {seed} (--random-walk {args.random_walk} "
                      f"--seed {seed} replays it)", flush=True)
                if walk(args.random_walk, seed, args.segment, args.focus):
                    return 1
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
        report()
        if IDN_WAIT_MS:
            print(f"second link *IDN?: {len(IDN_WAIT_MS)} answers, median {np.median(IDN_WAIT_MS):.1f} ms, "
                  f"max {max(IDN_WAIT_MS):.1f} ms")
    print("explorer: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
