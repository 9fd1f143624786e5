#!/usr/bin/env python3
"""The trigger level survives a restart: over VXI-11 (pyvisa-py) CH1 is set to
1 V/div, the level to 0.5 V and the trace moved to position 100, with the
trigger coupling DC and then AC. The instrument is ended and started again on
the same root, so on the EEPROM it wrote: the level, the first level and the
position read as before. The EEPROM's words are checked against the layout
(tests/bench/eeprom_addresses.h): the position, and each level's code in the
origin its coupling gives, worked out here from the volts and the position.
The time base and time offset survive two restarts: offsets right and left of
the trigger, fractions of a division and several divisions, each answered as
set to within the screen point it is taken in.

Levels kept as volts at a range that holds no code for them (0.1 V and
-0.2 V set at 100 mV/div, then 10 V/div; AC coupling) read as set on both
channels after a setup recall (each channel read as the source in turn) and
after a restart.

What AUTO chooses survives a restart too: with one channel carrying a signal
and the other none, and with both carrying one, settings are moved away from
their defaults, AUTO is sent, and after the restart every setting the
programming reference gives with a query, and both levels of each channel,
read as AUTO left them.

Usage: python3 test_level_restart.py --build <builddir>
"""
import argparse
import math
import os
import re
import shutil
import sys
import tempfile

try:
    import pyvisa
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import Tally, wait_until, write_signals
from test_setup_recall import NO_ERROR, entries
from test_vxi11 import Instrument, open_instr

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CENTRE = 127         # the position code of the screen centre
CODES_PER_DIV = 25   # level and position codes per division
VOLTS_DIV, LEVEL, POSITION = 1.0, 0.5, 100


def eeprom_layout():
    """The addresses the bench's header writes out from the EEPROM layout."""
    with open(os.path.join(SOURCE, "tests", "bench", "eeprom_addresses.h")) as f:
        return {name: int(v) for name, v in re.findall(r"\b(k\w+) = (\d+)", f.read())}


def word(image, address):
    """A 16-bit value as the EEPROM stores it: big-endian, signed."""
    return int.from_bytes(image[address:address + 2], "big", signed=True)


class Session:
    """The instrument started on `root`, one VXI-11 link to it."""

    def __init__(self, build, root):
        self.inst = Instrument(build, root, False)
        rpc.PMAP_PORT = self.inst.portmap
        self.rm = pyvisa.ResourceManager("@py")
        self.s = open_instr(self.rm)
        assert wait_until(lambda: self.ask("*OPC?") == "1"), "start-up never let the commands in"

    def ask(self, query):
        self.s.write(query)
        return self.s.read_raw().decode("latin-1").strip()

    def position(self):
        self.s.write("CHANnel1:POSition?")
        return int.from_bytes(self.s.read_raw()[:2], "little", signed=True)

    def set(self, line):
        self.s.write(line)
        assert wait_until(lambda: self.ask("*OPC?") == "1"), line

    def readings(self):
        return {"level": float(self.ask("TRIGger:LEVel?")), "first level": float(self.ask("TRIGger:LEVel:LOW?")),
                "position": self.position(), "coupling": self.ask("TRIGger:COUPling?")}

    def end(self):
        self.s.close()
        self.rm.close()
        rc = self.inst.stop()
        assert rc == 0, "scopeapp exit status %d" % rc


def level_kept_over_a_restart(build, coupling):
    tmp = tempfile.mkdtemp(prefix="level-restart-py-")
    try:
        restarted_on(build, os.path.join(tmp, "root"), coupling)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def restarted_on(build, root, coupling):
    write_signals(root, "ch1 sine freq=1000 amp=1\n")
    unit = VOLTS_DIV / CODES_PER_DIV
    step = math.floor(LEVEL / unit + 0.5)  # the nearest level code
    first = Session(build, root)
    try:
        for line in ("CHANnel1:SCALe %g" % VOLTS_DIV, "TRIGger:COUPling %s" % coupling, "TRIGger:LEVel %g" % LEVEL):
            first.set(line)
        set_at = float(first.ask("TRIGger:LEVel?"))
        assert abs(set_at - step * unit) < 1e-6, (set_at, step * unit)
        first.set("CHANnel1:POSition %d" % POSITION)
        before = first.readings()
        assert before["level"] == set_at, ("the position moved the level", set_at, before)
        assert before["position"] == POSITION and before["coupling"] == coupling, before
    finally:
        first.end()

    with open(os.path.join(root, "dev", "eeprom.bin"), "rb") as f:
        image = f.read()
    ee = eeprom_layout()
    assert word(image, ee["kCh1Position"]) == POSITION, word(image, ee["kCh1Position"])
    # DC-referenced codes count from the screen centre, AC-referenced ones
    # from the channel's zero line.
    origin = POSITION - CENTRE if coupling == "DC" else 0
    assert word(image, ee["kCh1SecondLevel"]) == step + origin, (word(image, ee["kCh1SecondLevel"]), step + origin)
    first_code = word(image, ee["kCh1FirstLevel"])
    assert abs((first_code - origin) * unit - before["first level"]) < 1e-6, (first_code, before)

    again = Session(build, root)
    try:
        after = again.readings()
    finally:
        again.end()
    assert after == before, "after the restart %r, before %r" % (after, before)


# Levels set where the range holds their codes, then kept as volts at a range
# that holds no code for them: both channels' two levels, with AC coupling.
KEPT_LEVELS = {"TRIGger:LEVel": 0.1, "TRIGger:LEVel:LOW": -0.2}
KEPT_AT, SET_AT = 10.0, 0.1  # volts/div


def both_channels_levels(session):
    """Each channel's two levels, read with the channel as the source."""
    got = {}
    for ch in ("CHANnel1", "CHANnel2"):
        session.set("TRIGger:SOURce " + ch)
        for level in KEPT_LEVELS:
            got[f"{ch} {level}"] = float(session.ask(level + "?"))
    return got


def levels_kept_as_volts(build):
    """The volts survive a setup recall (the other channel's too, not the
    source's alone) and a restart."""
    tmp = tempfile.mkdtemp(prefix="kept-volts-py-")
    try:
        root = os.path.join(tmp, "root")
        write_signals(root, "ch1 sine freq=1000 amp=1\n")
        want = {f"{ch} {level}": v for ch in ("CHANnel1", "CHANnel2") for level, v in KEPT_LEVELS.items()}
        s = Session(build, root)
        try:
            s.set("CHANnel2:DISPlay ON")
            s.set("TRIGger:COUPling AC")
            for ch in ("CHANnel2", "CHANnel1"):
                s.set(f"TRIGger:SOURce {ch}")
                s.set(f"{ch}:SCALe {SET_AT:g}")
                for level, v in KEPT_LEVELS.items():
                    s.set(f"{level} {v:g}")
                s.set(f"{ch}:SCALe {KEPT_AT:g}")
            assert both_channels_levels(s) == want, both_channels_levels(s)
            s.set(':FILE:SAVE "KEPT.dat"')
            for ch in ("CHANnel2", "CHANnel1"):
                s.set(f"TRIGger:SOURce {ch}")
                s.set("TRIGger:LEVel 2")
            s.set(':FILE:LOAD "KEPT.dat"')
            got = both_channels_levels(s)
            assert got == want, f"after the recall {got}"
            assert s.ask("SYSTem:ERRor?") == NO_ERROR
        finally:
            s.end()
        again = Session(build, root)
        try:
            got = both_channels_levels(again)
        finally:
            again.end()
        assert got == want, f"after the restart {got}"
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


POINTS_PER_DIV = 50
# (seconds per division, time offset): right of the centre and left of it (as
# far as the screen's right edge), fractions of a division, several divisions.
TIME_OFFSETS = ((2e-4, 2e-4), (1e-3, 1e-3), (2e-4, -1.3e-4), (1e-6, -1e-5), (5e-5, 1.7e-4),
                (1e-5, -6.5e-5), (5e-4, 3.3e-5), (2e-6, 3.1e-5), (1e-3, -5e-3))


def set_time_offset(s, div, offset):
    """The scale and offset set, the offset checked against the one asked for;
    both answers."""
    s.set("TIMebase:SCALe %g" % div)
    s.set("TIMebase:OFFSet %g" % offset)
    taken = float(s.ask("TIMebase:OFFSet?"))
    want = max(offset, -7 * div)  # left of the centre as far as the screen's right edge
    assert abs(taken - want) <= div / POINTS_PER_DIV * 1.001, (div, offset, taken)
    return s.ask("TIMebase:SCALe?"), s.ask("TIMebase:OFFSet?")


def time_offset_kept_over_restarts(build):
    tmp = tempfile.mkdtemp(prefix="offset-restart-py-")
    root = os.path.join(tmp, "root")
    write_signals(root, "ch1 sine freq=1000 amp=1\n")
    # A case is set, then checked after each of two restarts; the second
    # restart's session sets the next case.
    kept = None
    try:
        for case in TIME_OFFSETS + (None,):
            for restart in (1, 2) if kept else (2,):
                s = Session(build, root)
                try:
                    if kept:
                        got = (s.ask("TIMebase:SCALe?"), s.ask("TIMebase:OFFSet?"))
                        assert got == kept[1], "%r after restart %d: %r, set %r" % (kept[0], restart, got, kept[1])
                    if restart == 2 and case:
                        kept = (case, set_time_offset(s, *case))
                finally:
                    s.end()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


# Settings AUTO puts back: the second channel shown at 5 V/div, moved, and
# each channel's two levels away from 0.
BEFORE_AUTO = ("CHANnel2:DISPlay ON", "CHANnel2:SCALe 5", "CHANnel2:OFFSet 1", "CHANnel1:OFFSet 0.5",
               "TRIGger:SOURce CHANnel2", "TRIGger:LEVel:LOW -0.4", "TRIGger:LEVel 0.4",
               "TRIGger:SOURce CHANnel1", "TRIGger:LEVel:LOW -0.3", "TRIGger:LEVel 0.3", "TIMebase:SCALe 0.001")
AUTO_SIGNALS = {
    "one signal": "ch1 sine freq=1000000 amp=3 offset=-0.5\nch2 dc offset=0\n",
    "two signals": "ch1 sine freq=1000000 amp=3 offset=-0.5\nch2 square freq=1000000 amp=0.4 offset=0.1\n",
}


def auto_readings(session):
    """Every setting with a query, and both levels of each channel (read
    with the channel as the source, then the source put back)."""
    got = {}
    for header, _ in entries(in_a_setup=False):
        session.s.write(header + "?")
        got[header] = session.s.read_raw().decode("latin-1").rstrip("\r\n")
    source = got["TRIGger:SOURce"]
    for channel in ("CHANnel1", "CHANnel2"):
        session.set("TRIGger:SOURce " + channel)
        for level in ("TRIGger:LEVel", "TRIGger:LEVel:LOW"):
            got[f"{channel} {level}"] = session.ask(level + "?")
    session.set("TRIGger:SOURce " + source)
    return got


def auto_set_kept_over_a_restart(build, signals):
    tmp = tempfile.mkdtemp(prefix="auto-restart-py-")
    try:
        root = os.path.join(tmp, "root")
        write_signals(root, signals)
        first = Session(build, root)
        try:
            for line in BEFORE_AUTO:
                first.set(line)
            moved = auto_readings(first)
            first.set("AUTO")
            before = auto_readings(first)
            assert first.ask("SYSTem:ERRor?") == NO_ERROR
        finally:
            first.end()
        changed = [h for h in before if before[h] != moved[h]]
        for header in ("CHANnel2:SCALe", "CHANnel2 TRIGger:LEVel:LOW"):
            assert header in changed, f"AUTO left {header} at {moved[header]!r}"

        again = Session(build, root)
        try:
            after = auto_readings(again)
        finally:
            again.end()
        lost = [f"{h}: {after[h]!r}, AUTO left {before[h]!r}" for h in before if after[h] != before[h]]
        assert not lost, f"the restart lost {lost}"
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tally = Tally()
    for coupling in ("DC", "AC"):
        tally.run("level_kept_over_a_restart (%s)" % coupling, lambda: level_kept_over_a_restart(build, coupling))
    tally.run("levels_kept_as_volts", lambda: levels_kept_as_volts(build))
    tally.run("time_offset_kept_over_restarts", lambda: time_offset_kept_over_restarts(build))
    for name, signals in AUTO_SIGNALS.items():
        tally.run("auto_set_kept_over_a_restart (%s)" % name, lambda: auto_set_kept_over_a_restart(build, signals))
    print("%d passed, %d failed, %d skipped" % (tally.passed, tally.failed, tally.skipped))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
