#!/usr/bin/env python3
"""Independent time bases (multi-scope) and the fine volts/div (vernier) as a
user's script meets them through pyvisa with the pyvisa-py backend over
VXI-11, both inputs carrying a 1 kHz, 2 Vpp sine:
- a multi-scope setup with averaging, a normal sweep and LF trigger coupling
  comes back whole from the setup file and from the uploaded block after
  *RST, every setting the reference gives with a query as saved, no error;
- AUTO in multi-scope fits both sines to the screen, both channels on, no
  error;
- a multi-scope setup with LF trigger coupling recalled after *RST triggers
  both channels, each on its own sine's rising edge at the screen's centre
  (numpy, CH2's sine a third of a period behind CH1's);
- a time base slower than the independent time bases' slowest (20 ms/div)
  asked for by number is refused with an error and changes nothing;
- every time offset answered is taken back unchanged (whole screen points,
  one point being a fiftieth of a division);
- with a 10X probe the volts/div answers the range's label (0.1 V, not
  9.999999e-02), and a label is read as the screen shows it at the probe
  (`500mV` the 50 mV range, `5V` the 500 mV one);
- on the vernier at 0.98 V/div, `:CHANnel1:SCALe 0.5` is taken whole: 0.5
  read back, no error, the sine's 2 V peak-to-peak read;
- the vernier's fine 0.98 V/div stands through STOP and RUN; a setup recalled
  with the vernier on stores its range in the EEPROM (the board's EEPROM file,
  byte 62), so a restart on the same root comes back at 0.5 V/div.

Usage: python3 test_multiscope_vernier.py --build <builddir>
"""
import argparse
import os
import shutil
import sys
import tempfile

try:
    import numpy as np
    import pyvisa
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py and python3-numpy")

from scope_support import Tally, wait_frames, wait_until, write_signals
from test_level_restart import Session, eeprom_layout
from test_setup_recall import Link, entries
from test_vxi11 import Instrument, open_instr

SIGNALS = "ch1 sine freq=1000 amp=1\nch2 sine freq=1000 amp=1\n"
PEAK_TO_PEAK = 2.0
POINTS_PER_DIV = 50
SLOWEST_INDEPENDENT = 2e-2
MULTI_SCOPE = ("TIMebase:INDPendent", "TIMebase1:SCALe", "TIMebase2:SCALe", "TIMebase:SPLit:SCReen")
RANGE_500MV = 11  # the 1-2-5 ranges from 100 uV: the index the EEPROM keeps
FREQ = 1000.0  # both sines
CH2_PHASE = 1 / 3  # CH2's sine behind CH1's by this part of a period
COLUMNS, COLUMNS_PER_DIV, TRIGGER_COLUMN = 700, 50, 350  # the trigger point at a trigger offset of 0


def multi_scope_on(link):
    link.set(":CHANnel2:DISPlay ON")
    link.s.write(":TIMebase:INDPendent ON")
    assert wait_until(lambda: link.ask(":TIMebase:INDPendent?") == "1"), "multi-scope never came on"
    link.idle()
    assert link.drain_errors() == []


def multi_scope_setup_recalled_whole(rm, root):
    """Saved with AVERage, NORMal sweep, LF coupling and two time bases: after
    *RST the file and the block bring back every setting, no error."""
    link = Link(rm)
    try:
        link.reset()
        multi_scope_on(link)
        for line in (":ACQuire:TYPE AVERage", ":TRIGger:SWEep NORMal", ":TRIGger:COUPling LF",
                     ":TIMebase1:SCALe 2e-4", ":TIMebase2:SCALe 1e-3", ":CHANnel1:SCALe 0.5"):
            link.set(line)
        assert link.drain_errors() == []
        # The recorder's end frame follows the most frames the depth allows
        # (multi-scope's 7k) at the next key: the recorder's own rule.
        headers = [h for h, _ in entries() if h != "RECord:FRAMes"] + list(MULTI_SCOPE)
        want = link.snapshot(headers)
        assert (want["ACQuire:TYPE"], want["TRIGger:SWEep"], want["TRIGger:COUPling"]) == ("AVERage", "NORMal", "LF")
        name = "MULTI.dat"
        link.save_file(root, name)
        data = link.setup_block()
        for source in ("the file", "the block"):
            link.reset()
            assert link.ask("TIMebase:INDPendent?") == "0"
            link.recall(source, name, data)
            assert wait_until(lambda: link.ask("TIMebase:INDPendent?") == "1"), f"{source} was not loaded"
            link.idle()
            got = link.snapshot(headers)
            lost = [f"{h}: {want[h]!r} saved, {got[h]!r} recalled" for h in headers if got[h] != want[h]]
            assert not lost, f"{source}: {lost}"
            errors = link.drain_errors()
            assert not errors, f"{source}'s recall: {errors}"
    finally:
        link.reset()
        link.close()


def rising_columns(link, ch):
    """The columns where CH`ch`'s record rises through its middle."""
    link.set(f":WAVeform:SOURce CHANnel{ch}")
    link.set(":WAVeform:MODE NORMal")
    link.set(":WAVeform:FORMat BYTE")
    c = np.array(link.s.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=int)
    data = c > 0
    assert data.sum() > COLUMNS // 2, f"CH{ch}: {int(data.sum())} columns with data"
    mid = (c[data].max() + c[data].min()) / 2
    return np.flatnonzero((c[:-1] < mid) & (c[1:] >= mid) & data[:-1] & data[1:]) + 1


def lf_coupled_setup_triggers_both(rm, root):
    """Saved in multi-scope with LF coupling, recalled from the file after
    *RST: each channel's records rise where its own sine rises through its
    mean at the trigger point, as before the save (its other rises a period
    on), record after record."""
    tb = 2e-4
    write_signals(root, SIGNALS.replace("ch2 sine freq=1000 amp=1", f"ch2 sine freq=1000 amp=1 phase={CH2_PHASE:g}"))
    period = COLUMNS_PER_DIV / (tb * FREQ)
    want = np.array([c for c in TRIGGER_COLUMN + period * np.arange(-2, 3) if 2 < c < COLUMNS - 2])
    link = Link(rm)

    def both_triggered(what):
        for n in range(3):
            wait_frames(root, 2)
            for ch in (1, 2):
                got = rising_columns(link, ch)
                assert len(got) == len(want) and np.all(np.abs(got - want) <= 2), \
                    f"{what}, record {n}: CH{ch} rises at columns {got.tolist()}, its sine at {want.round().tolist()}"

    try:
        link.reset()
        multi_scope_on(link)
        for line in (":TRIGger:COUPling LF", f":TIMebase1:SCALe {tb:g}", f":TIMebase2:SCALe {tb:g}"):
            link.set(line)
        assert link.drain_errors() == []
        both_triggered("before the save")
        link.save_file(root, "LF.dat")
        link.reset()
        link.recall("the file", "LF.dat", None)
        assert wait_until(lambda: link.ask("TIMebase:INDPendent?") == "1"), "the file was not loaded"
        link.idle()
        assert link.ask(":TRIGger:COUPling?") == "LF"
        both_triggered("recalled")
        assert link.drain_errors() == []
    finally:
        write_signals(root, SIGNALS)
        link.reset()
        link.close()


def auto_in_multi_scope(rm, root):
    """AUTO with both time bases independent: each sine spans 2 to 8 of the
    screen's divisions, both channels stay on, no error."""
    link = Link(rm)
    try:
        link.reset()
        multi_scope_on(link)
        for line in (":CHANnel1:SCALe 0.01", ":CHANnel2:SCALe 5"):
            link.set(line)
        link.set(":AUTO")
        assert link.ask(":TIMebase:INDPendent?") == "1"
        errors = link.drain_errors()
        assert not errors, errors
        for ch in (1, 2):
            assert link.ask(f":CHANnel{ch}:DISPlay?") == "1", f"AUTO turned CH{ch} off"
            divisions = PEAK_TO_PEAK / float(link.ask(f":CHANnel{ch}:SCALe?"))
            assert 2 <= divisions <= 8, f"CH{ch}: the sine spans {divisions} divisions"
    finally:
        link.reset()
        link.close()


def slow_time_base_refused_in_multi_scope(rm, root):
    """TIMebase1/2:SCALe slower than 20 ms/div: an error, the time base kept;
    20 ms/div itself is taken."""
    link = Link(rm)
    try:
        link.reset()
        multi_scope_on(link)
        for n in (1, 2):
            before = link.ask(f":TIMebase{n}:SCALe?")
            link.set(f":TIMebase{n}:SCALe 0.2")
            after = link.ask(f":TIMebase{n}:SCALe?")
            assert after == before, f"TIMebase{n}:SCALe 0.2: {before} -> {after}"
            errors = link.drain_errors()
            assert len(errors) == 1, f"TIMebase{n}:SCALe 0.2: {errors}"
            link.set(f":TIMebase{n}:SCALe {SLOWEST_INDEPENDENT:g}")
            # The query answers the time base selected, taken at the next acquisition.
            assert wait_until(lambda: float(link.ask(f":TIMebase{n}:SCALe?")) == SLOWEST_INDEPENDENT), \
                f"TIMebase{n}:SCALe {SLOWEST_INDEPENDENT:g}: {link.ask(f':TIMebase{n}:SCALe?')}"
            errors = link.drain_errors()
            assert errors == [], f"TIMebase{n}:SCALe {SLOWEST_INDEPENDENT:g}: {errors}"
    finally:
        link.reset()
        link.close()


def time_offset_answers_taken_back(rm, root):
    """Whole screen points either side of the centre at three time bases:
    each reads as sent, and its answer sent back reads the same."""
    link = Link(rm)
    try:
        link.reset()
        for scale in (1e-6, 2e-4, 5e-9):
            link.set(f":TIMebase:SCALe {scale:g}")
            point = scale / POINTS_PER_DIV
            for points in range(-349, 700, 23):
                sent = points * point
                link.set(f":TIMebase:OFFSet {sent:.6e}")
                answer = link.ask(":TIMebase:OFFSet?")
                assert abs(float(answer) - sent) < point / 4, f"{scale} s/div: {sent:.6e} reads {answer}"
                link.set(f":TIMebase:OFFSet {answer}")
                again = link.ask(":TIMebase:OFFSet?")
                assert again == answer, f"{scale} s/div: {answer} sent back reads {again}"
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


def scale_labels_at_the_probe(rm, root):
    """10X: 0.1 answers 1.000000e-01; `500mV` is the 50 mV range (0.5 V at the
    tip), `5V` and `5.0V` the 500 mV one; 1X: `3V` names no range, refused."""
    link = Link(rm)
    try:
        link.reset()
        link.set(":CHANnel1:PROBe 10X")
        for sent, answer in ((":CHANnel1:SCALe 0.1", "1.000000e-01"), (":CHANnel1:SCALe 500mV", "5.000000e-01"),
                             (":CHANnel1:SCALe 5V", "5.000000e+00"), (":CHANnel1:SCALe 2.0V", "2.000000e+00"),
                             (":CHANnel1:SCALe 5.0V", "5.000000e+00")):
            link.set(sent)
            got = link.ask(":CHANnel1:SCALe?").strip()
            assert got == answer, f"10X, {sent}: {got}"
        assert link.drain_errors() == []
        link.set(":CHANnel1:PROBe 1X")
        link.set(":CHANnel1:SCALe 500mV")
        assert link.ask(":CHANnel1:SCALe?").strip() == "5.000000e-01"
        link.set(":CHANnel1:SCALe 3V")
        assert link.ask(":CHANnel1:SCALe?").strip() == "5.000000e-01"
        assert len(link.drain_errors()) == 1, "3V was not refused"
    finally:
        link.reset()
        link.close()


def vernier_scale_taken_whole(rm, root):
    """On the vernier at 0.98 V/div, `:CHANnel1:SCALe 0.5` is taken whole:
    it reads back 0.5 with no error, and CH1's peak-to-peak reads the
    applied sine's 2 V (the range and the fine step agree)."""
    link = Link(rm)
    try:
        link.reset()
        link.set(":TIMebase:SCALe 0.0005")  # whole periods on the screen
        link.set(":CHANnel1:VERNier ON")
        for want in ("9.900000e-01", "9.800000e-01"):
            link.set(":KEY:VBKNRight")
            assert wait_until(lambda: link.ask(":CHANnel1:SCALe?").strip() == want), link.ask(":CHANnel1:SCALe?")
        link.drain_errors()
        link.set(":CHANnel1:SCALe 0.5")
        assert link.ask(":CHANnel1:SCALe?").strip() == "5.000000e-01", link.ask(":CHANnel1:SCALe?")
        assert link.drain_errors() == []

        def vpp():
            answer = link.ask(":MEASure:VPP? CHANnel1").strip()
            return None if answer.startswith("*") else float(answer)
        # A code of the 500 mV range and a fiftieth for the sine's crests
        # between samples.
        assert wait_until(lambda: vpp() is not None and abs(vpp() - PEAK_TO_PEAK) <= 0.02 + 0.02 * PEAK_TO_PEAK), \
            f"VPP {vpp()}, the sine's {PEAK_TO_PEAK}"
    finally:
        link.reset()
        link.close()


def vernier_through_run_recall_and_restart(build):
    """0.98 V/div on the vernier (two fine steps of the knob from 1 V)
    stands through STOP and RUN. 0.5 V/div with the vernier on, saved;
    after *RST the recall stores the range (EEPROM byte 62), and a restart
    on that root comes back at 0.5 V/div with the vernier on."""
    tmp = tempfile.mkdtemp(prefix="vernier-py-")
    root = os.path.join(tmp, "root")
    write_signals(root, SIGNALS)
    try:
        first = Session(build, root)
        try:
            first.set(":CHANnel1:VERNier ON")
            for want in ("9.900000e-01", "9.800000e-01"):  # a fine step each, each waited for
                first.set(":KEY:VBKNRight")
                assert wait_until(lambda: first.ask(":CHANnel1:SCALe?") == want), first.ask(":CHANnel1:SCALe?")
            for line in (":STOP", ":RUN"):
                first.set(line)
            assert first.ask(":CHANnel1:SCALe?") == "9.800000e-01", "RUN: " + first.ask(":CHANnel1:SCALe?")

            first.set(":CHANnel1:VERNier OFF")
            first.set(":CHANnel1:SCALe 0.5")
            first.set(":CHANnel1:VERNier ON")
            first.set(':FILE:SAVE "FINE.dat",FLASH')
            assert wait_until(lambda: os.path.exists(os.path.join(root, "Data", "Storage", "Set", "FINE.dat")))
            first.set("*RST")
            assert first.ask(":CHANnel1:SCALe?") == "1.000000e+00"
            first.set(':FILE:LOAD "FINE.dat",FLASH')
            assert wait_until(lambda: first.ask(":CHANnel1:SCALe?") == "5.000000e-01"), "not recalled"
        finally:
            first.end()
        with open(os.path.join(root, "dev", "eeprom.bin"), "rb") as f:
            image = f.read()
        stored = image[eeprom_layout()["kCh1Range"]]
        assert stored == RANGE_500MV, f"EEPROM byte 62: {stored}"
        again = Session(build, root)
        try:
            assert again.ask(":CHANnel1:VERNier?") == "1"
            assert again.ask(":CHANnel1:SCALe?") == "5.000000e-01", again.ask(":CHANnel1:SCALe?")
        finally:
            again.end()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tmp = tempfile.mkdtemp(prefix="multiscope-py-")
    root = os.path.join(tmp, "root")
    write_signals(root, SIGNALS)
    inst = Instrument(build, root, False)
    rpc.PMAP_PORT = inst.portmap
    rm = pyvisa.ResourceManager("@py")
    first = open_instr(rm)
    try:  # cases begin once start-up has let the SCPI worker go
        wait_until(lambda: first.query("*OPC?").strip() == "1")
    finally:
        first.close()
    tally = Tally()
    for case in (multi_scope_setup_recalled_whole, lf_coupled_setup_triggers_both, auto_in_multi_scope,
                 slow_time_base_refused_in_multi_scope, time_offset_answers_taken_back, scale_labels_at_the_probe,
                 vernier_scale_taken_whole):
        tally.run(case.__name__, lambda: case(rm, root))
    rm.close()
    tally.run("vernier_through_run_recall_and_restart", lambda: vernier_through_run_recall_and_restart(build))
    return tally.finish(inst, "scopeapp", tmp)


if __name__ == "__main__":
    sys.exit(main())
