#!/usr/bin/env python3
"""The pass/fail test and the recorder as a user's script drives them over
VXI-11 (pyvisa with the pyvisa-py backend), on an unchanged 1 kHz sine:

- an enabled test keeps the layout its mask was built in: zoom and a roll
  time base are refused (error 85), and the running test counts passes only;
- a setup recalled (the block of SYSTem:SETup?) brings its test back as the
  panel's enable and run make it: a running one counts again, with no error;
  an off one recalled over a running test stops the counting;
- RECord:ENABle? answers 1 exactly while the recorder holds the channel keys
  (a recording started with RECord:STARt, then its recorded frames), and a
  refused RECord:ENABle ON leaves it 0.

Usage: python3 test_passfail_recall.py --build <builddir>
"""
import sys

from scope_support import wait_frames, wait_until
from test_setup_recall import NO_ERROR, Link
from test_vxi11 import run_cases

SIGNAL = "ch1 sine freq=1000 amp=1\n"
PASS_FAIL_REFUSED = "85,"
RECORDING_REFUSED = "22,"
ROLL_REFUSED = "83,"


def result(link):
    passes, fails, total = (int(v) for v in link.ask("PF:RESult?").split(","))
    assert total == passes + fails, (passes, fails, total)
    return passes, fails


def counting(link, root):
    """Passes grow over the next frames while no fail is counted."""
    before = result(link)
    assert wait_until(lambda: result(link)[0] > before[0] + 2), f"not counting: {before} then {result(link)}"
    wait_frames(root, 2)
    assert result(link)[1] == 0, result(link)


def start_test(link):
    for line in ("TIMebase:SCALe 5e-4", "CHANnel1:SCALe 0.5", "PF:SOURCe CHANnel1", "PF:TEMPlate:SOURce CHANnel1",
                 "PF:TEMPlate:X 5", "PF:TEMPlate:Y 10", "PF:STOP:THReshold 30000", "PF:ENABle ON",
                 "PF:TEMPlate:CREate"):
        link.set(line)
    assert link.ask("PF:ENABle?") == "1"


def enabled_test_keeps_its_layout(rm, root):
    """Zoom asked for with the test enabled, and a roll time base with it
    running: both refused with error 85, the mode and the acquisition as
    they were, and the test counts passes only."""
    link = Link(rm)
    try:
        link.reset()
        start_test(link)
        wait_frames(root, 3)
        link.set("TIMebase:MODE WINDow")
        assert link.ask("TIMebase:MODE?") == "MAIN"
        errors = link.drain_errors()
        assert errors and errors[0].startswith(PASS_FAIL_REFUSED), errors
        link.set("PF:OPERate RUN")
        assert link.ask("PF:OPERate?") == "RUN"
        counting(link, root)
        link.set("TIMebase:SCALe 0.5")
        errors = link.drain_errors()
        assert errors and errors[0].startswith(PASS_FAIL_REFUSED), errors
        assert float(link.ask("TIMebase:SCALe?")) < 0.1, link.ask("TIMebase:SCALe?")
        assert link.ask("TRIGger:STATus?") != "SCAN"
        link.set("TIMebase:SCALe 5e-4")
        counting(link, root)
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


def recalled_setup_brings_its_test_back(rm, root):
    """A running test's setup recalled after *RST runs and counts again and
    leaves no error; an off setup recalled over a running test stops it."""
    link = Link(rm)
    try:
        link.reset()
        off = link.setup_block()
        start_test(link)
        link.set("PF:OPERate RUN")
        counting(link, root)
        running = link.setup_block()
        link.reset()
        assert link.ask("PF:ENABle?") == "0" and link.ask("PF:OPERate?") == "STOP"
        link.upload(running)
        assert link.ask("PF:ENABle?") == "1" and link.ask("PF:OPERate?") == "RUN"
        counting(link, root)
        errors = link.drain_errors()
        assert not errors, f"the running setup's recall: {errors}"

        link.upload(off)
        assert link.ask("PF:ENABle?") == "0" and link.ask("PF:OPERate?") == "STOP"
        stopped = result(link)
        wait_frames(root, 4)
        assert result(link) == stopped, f"still counting: {stopped} then {result(link)}"
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


def recorder_enable_says_what_holds(rm, root):
    """RECord:ENABle? is 1 while a recording started with RECord:STARt runs
    and while its frames are kept (CHANnel2:DISPlay ON refused with 22
    meanwhile); RECord:ENABle OFF frees the channel keys. In roll, a refused
    RECord:ENABle ON leaves it 0."""
    link = Link(rm)
    try:
        link.reset()
        link.set("TIMebase:SCALe 5e-4")
        link.set("RECord:FRAMes 5")
        link.set("RECord:STARt ON")
        assert link.ask("RECord:ENABle?") == "1"
        assert wait_until(lambda: link.ask("RECord:STARt?") == "0"), "the recording never ended"
        assert link.ask("RECord:ENABle?") == "1"
        link.drain_errors()
        link.set("CHANnel2:DISPlay ON")
        assert link.ask("CHANnel2:DISPlay?") == "0"
        errors = link.drain_errors()
        assert errors and errors[0].startswith(RECORDING_REFUSED), errors
        link.set("RECord:ENABle OFF")
        assert link.ask("RECord:ENABle?") == "0"
        link.set("CHANnel2:DISPlay ON")
        assert link.ask("CHANnel2:DISPlay?") == "1"
        assert link.drain_errors() == []

        link.set("TIMebase:SCALe 0.5")
        assert wait_until(lambda: link.ask("TRIGger:STATus?") == "SCAN"), link.ask("TRIGger:STATus?")
        link.set("RECord:ENABle ON")
        errors = link.drain_errors()
        assert errors and errors[0].startswith(ROLL_REFUSED), errors
        assert link.ask("RECord:ENABle?") == "0"
        assert link.ask("RECord:STARt?") == "0"
        assert link.ask("SYSTem:ERRor?") == NO_ERROR
    finally:
        link.reset()
        link.close()


if __name__ == "__main__":
    sys.exit(run_cases("passfail-recall-py-", SIGNAL, [enabled_test_keeps_its_layout,
                                                        recalled_setup_brings_its_test_back,
                                                        recorder_enable_says_what_holds],
                       call=lambda case, rm, root, inst: case(rm, root)))
