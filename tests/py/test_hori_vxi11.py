#!/usr/bin/env python3
"""The horizontal commands of the running instrument through pyvisa with the
pyvisa-py backend over VXI-11: the time base, hold-off, display format and
the independent time bases, answered byte for byte; a time offset set while
stopped is the one RUN keeps. The default setup
(`*RST`, `KEY:DEFault`, the DEFAULT key and its dialog confirmed) ends
independent time bases as a first start has none: the FPGA reloaded with its
normal configuration, every horizontal setting as on the fresh instrument, no
error queued, X-Y and zoom allowed. Starts scopeapp from the build tree with a
fresh instrument root and its own portmapper port.

Usage: python3 test_hori_vxi11.py --build <builddir>
"""
import argparse
import os
import sys
import tempfile

try:
    import pyvisa
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import Tally, drain_errors, opc_done, wait_until
from test_vxi11 import Instrument, open_instr

KEY_DEFAULT, KEY_F1 = 70, 49  # the DEFAULT key; F1 confirms its dialog
NORMAL_RELOAD = "Independ Offset = 0x3ff"
MULTI_SCOPE_RELOAD = "Independ Offset = 0x3f0"
HORIZONTAL = ("TIM:INDP", "TIM:SPL:SCR", "TIM:SCAL", "TIM1:SCAL", "TIM2:SCAL", "TIM:OFFS", "TIM:MODE", "TIM:HOLD",
              "DISP:TYPE", "CHAN2:DISP")


def time_base(inst, rm):
    s = open_instr(rm)
    try:
        for command, reply in (("TIMebase:SCALe 1e-3", "1.000000e-03 \r\n"), ("TIM:SCAL UP", "2.000000e-03 \r\n"),
                               ("TIM:SCAL 5e-4", "5.000000e-04 \r\n")):
            s.write(command)
            got = s.query("TIM:SCAL?")
            assert got == reply, f"{command}: {got!r}"
    finally:
        s.close()


def hold_off(inst, rm):
    s = open_instr(rm)
    try:
        s.write("TIMebase:HOLDoff 1us")
        assert s.query("TIMebase:HOLDoff?") == "1.000000e-06\r\n"
        s.write("TIM:HOLD 20")
        assert s.query("TIM:HOLD?") == "1.000000e+01\r\n"
        s.write("TIM:HOLD 100ns")
        assert s.query("TIM:HOLD?") == "1.000000e-07\r\n"
    finally:
        s.close()


def format_and_mode(inst, rm):
    s = open_instr(rm)
    try:
        assert s.query("DISPlay:TYPE?") == "YT \r\n"
        s.write("DISPlay:TYPE XY12")
        assert s.query("DISP:TYPE?") == "XY12 \r\n"
        s.write("DISP:TYPE YT")
        assert s.query("DISP:TYPE?") == "YT \r\n"
        assert s.query("TIMebase:MODE?") == "MAIN\r\n"
    finally:
        s.close()


def independent_time_bases(inst, rm):
    s = open_instr(rm)
    try:
        assert s.query("TIMebase:INDPendent?") == "0\r\n"
        s.write("TIMebase:INDPendent ON")
        # The main loop switches it: the item shows it at once, the split too.
        assert s.query("TIM:INDP?") == "1\r\n"
        assert s.query("TIM:SPL:SCR?") == "1\r\n"
        # The FPGA is reloaded with the multi-scope configuration, then back.
        assert inst.wait_line(lambda l: "Independ Offset = 0x3f0" in l, 20), "no multi-scope reload"
        s.write("TIM:INDP OFF")
        assert s.query("TIM:INDP?") == "0\r\n"
        assert inst.wait_line(lambda l: "Independ Offset = 0x3ff" in l, 20), "no normal reload"
    finally:
        s.close()


def stopped_offset_kept_by_run(inst, rm):
    """A time offset set while stopped pans the kept record, held where the
    trigger reaches the screen edge; what TIMebase:OFFSet? answers then is
    the offset in force, and RUN keeps it. At 1 us/div the automatic record
    spans 14 us about the trigger: 0.5 s asked gives half a screen, 7 us. A pan within the record and a time base
    changed while stopped keep their offset through RUN as well."""
    s = open_instr(rm)
    ask = lambda q: s.query(q).strip()

    def send(line):
        s.write(line)
        opc_done(s)

    try:
        for lines, scale, stopped in (
                ((":TIMebase:SCALe 1e-6", ":STOP", ":TIMebase:OFFSet 0.5"), 1e-6, 7e-6),
                ((":TIMebase:SCALe 1e-6", ":STOP", ":TIMebase:OFFSet 2e-6"), 1e-6, 2e-6),
                ((":TIMebase:SCALe 1e-6", ":TIMebase:OFFSet 2e-6", ":STOP", ":TIMebase:SCALe 5e-7"), 5e-7, 2e-6)):
            send("*RST")
            send(":RUN")
            for line in lines:
                send(line)
            assert wait_until(lambda: ask(":TRIGger:STATus?") == "STOP"), lines
            got = float(ask(":TIMebase:OFFSet?"))
            assert got == stopped, f"{lines}: {got} while stopped, expected {stopped}"
            send(":RUN")
            assert wait_until(lambda: ask(":TRIGger:STATus?") != "STOP"), f"{lines}: RUN did not start"
            got = float(ask(":TIMebase:OFFSet?"))
            assert got == stopped, f"{lines}: RUN changed the offset {stopped} to {got}"
            assert float(ask(":TIMebase:SCALe?")) == scale, lines
        assert drain_errors(ask) == []
    finally:
        send("*RST")
        s.close()


def press(root, *codes):
    for code in codes:
        with open(os.path.join(root, "dev", "keys"), "wb") as f:
            f.write(bytes([code]))


def default_setup_ends_multi_scope(inst, rm):
    s = open_instr(rm)
    ask = lambda q: s.query(q).strip()
    try:
        fresh = {h: ask(h + "?") for h in HORIZONTAL}
        assert fresh["TIM:INDP"] == "0", fresh
        resets = (("*RST", lambda: s.write("*RST")), ("KEY:DEFault", lambda: s.write("KEY:DEFault")),
                  ("DEFAULT key", lambda: press(inst.root, KEY_DEFAULT, KEY_F1)))
        for name, reset in resets:
            inst.drain()
            for line in ("CHAN2:DISP ON", "TIM:INDP ON", "TIM:SPL:SCR OFF", "TIM1:SCAL 2e-4", "TIM2:SCAL 5e-6",
                         "TIM:HOLD 1e-3"):
                s.write(line)
                opc_done(s)
            assert inst.wait_line(lambda l: MULTI_SCOPE_RELOAD in l, 20), "no multi-scope reload"
            assert ask("TIM:INDP?") == "1" and ask("TIM2:SCAL?") == "5.000000e-06", name
            drain_errors(ask)
            reset()
            # The panel's keys are the main loop's: their end is seen in the answers.
            snapshot = lambda: {h: ask(h + "?") for h in HORIZONTAL}
            wait_until(lambda: snapshot() == fresh)
            opc_done(s)
            got = snapshot()
            assert got == fresh, f"{name}: {got}, fresh {fresh}"
            assert inst.wait_line(lambda l: NORMAL_RELOAD in l, 20), f"{name}: the FPGA kept its multi-scope configuration"
            assert drain_errors(ask) == [], name
            for line, query, answer in (("DISP:TYPE XY12", "DISP:TYPE?", "XY12"), ("DISP:TYPE YT", "DISP:TYPE?", "YT"),
                                        ("TIM:MODE WINDow", "TIM:MODE?", "WINDow"), ("TIM:MODE MAIN", "TIM:MODE?", "MAIN")):
                s.write(line)
                opc_done(s)
                assert ask(query) == answer, f"{name}: {line} gave {ask(query)!r}"
            assert drain_errors(ask) == [], name
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tmp = tempfile.mkdtemp(prefix="hori-py-")
    # A portmapper on a free port of its own: port 111 is left to the
    # VXI-11 tests that run beside this one.
    inst = Instrument(build, os.path.join(tmp, "root"), False)
    inst.root = os.path.join(tmp, "root")
    rpc.PMAP_PORT = inst.portmap
    rm = pyvisa.ResourceManager("@py")
    tally = Tally()
    for case in (default_setup_ends_multi_scope, time_base, hold_off, format_and_mode, independent_time_bases,
                 stopped_offset_kept_by_run):
        tally.run(case.__name__, lambda: case(inst, rm))
    rm.close()
    return tally.finish(inst, "scopeapp", tmp)


if __name__ == "__main__":
    sys.exit(main())
