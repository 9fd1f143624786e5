#!/usr/bin/env python3
"""Two remote users at once, with pyvisa and the pyvisa-py backend: while
link B's setup recall, AUTO or *RST (run by the main loop), a setup block
upload, a hundred setters that each settle the board, or the
self-calibration is under way, link A (a second VXI-11 link, or USB) is
answered at once, not after B's operation; on B itself a query sent after
the operation answers what the operation set. While B's waveform request
waits for an acquisition that does not come (NORMal sweep, the level above
the signal), A is answered at once and the screen goes on.

The check is one of order, not of time: B's operation is first timed alone
(with a query behind it); then B sends it several times (the calibration
once) back to back and a query, which answers only once they are all done, and A's *IDN?, sent after
B's query, must answer at least half an operation before it. A machine
however loaded stretches both sides alike.

Usage: python3 test_remote_links.py --build <builddir>
"""
import os
import sys
import threading
import time

try:
    import pyvisa
    import usb.core  # noqa: F401 - pyvisa-py's USB resources need pyusb
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py and python3-usb")

import sim_usb
from scope_support import WAIT_LIMIT
from scope_support import opc_done as done
from scope_support import wait_frames
from test_usbtmc import SERIAL, open_usb
from test_vxi11 import open_instr, run_cases

REPEATS = 3  # B's operations back to back
SETUP = "LINKS.dat"
SAVED_SCALE = 1.0  # CH1 V/div in the saved setup
OTHER_SCALE = 0.2  # and in force before each recall


def prepare_recall(b):
    b.write(":CHANnel1:SCALe %g" % OTHER_SCALE)
    done(b)


# Ten setters that each settle the board, twice over with other values,
# ending with CH1 at 0.5 V/div.
SETTER_SETS = [
    ":CHANnel1:SCALe %s;:CHANnel2:SCALe %s;:TIMebase:SCALe %s;:TRIGger:LEVel %s;:CHANnel1:OFFSet %s;"
    ":CHANnel2:OFFSet %s;:CHANnel1:COUPling %s;:CHANnel2:COUPling %s;:ACQuire:MEMory:DEPTh %s;:TIMebase:OFFSet %s"
    % values for values in (("1", "1", "0.001", "0.1", "0.2", "-0.2", "AC", "AC", "7K", "0.0001"),
                            ("0.5", "0.5", "0.0005", "0", "0", "0", "DC", "DC", "70K", "0"))]
SETTERS = ";".join(SETTER_SETS * 5)
SETTERS_SCALE = 0.5
SETUP_BLOCK = {}  # the block SYSTem:SETup? gave with CH1 at SAVED_SCALE


def setup_command():
    data = SETUP_BLOCK["data"]
    return b":SYSTem:SETup #%d%d" % (len(str(len(data))), len(data)) + data + b"\n"


# The self-calibration runs once: a second run on the same instrument takes
# another, much longer path. It lasts half a minute; A must answer at least
# this long before its end.
CALIBRATION_AHEAD = 5.0

OPERATIONS = {  # B's operation: (prepare, command, what CHANnel1:SCALe? answers after it, times sent)
    "recall": (prepare_recall, ':FILE:LOAD "%s",FLASH' % SETUP, SAVED_SCALE, REPEATS),
    "auto": (None, ":AUTO", None, REPEATS),
    "reset": (prepare_recall, "*RST", 1.0, REPEATS),
    "setup block": (prepare_recall, setup_command, SAVED_SCALE, REPEATS),
    "setters": (prepare_recall, SETTERS, SETTERS_SCALE, REPEATS),
    "calibration": (None, ":SYSTem:CAL", None, 1),
}
B_TIMEOUT_MS = int(WAIT_LIMIT * 5000)  # B's query waits for all its operations


def send(b, command):
    if callable(command):
        b.write_raw(command())
    else:
        b.write(command)


def timed(b, command):
    """B's `command` then CHANnel1:SCALe?: seconds until it answers, and the answer."""
    t0 = time.monotonic()
    send(b, command)
    scale = b.query(":CHANnel1:SCALe?")
    return time.monotonic() - t0, scale


def answered_before_b(a, b, name):
    """B's operation takes `one` seconds alone. Sent REPEATS times and
    followed by CHANnel1:SCALe?, A's *IDN? sent after them answers at least
    half of `one` before B's query. The calibration, sent once: A asks *IDN?
    over and over, and one sent CALIBRATION_AHEAD seconds after the
    calibration (well under way by then) answers as long before B's query.
    B's query answers the operation's value."""
    prepare, command, scale, repeats = OPERATIONS[name]
    b.timeout = B_TIMEOUT_MS
    if repeats > 1:
        if prepare:
            prepare(b)
        one, got = timed(b, command)
        if scale is not None:
            assert float(got) == scale, f"{name}: CHANnel1:SCALe? after it {got!r}"
    else:
        one = 2 * CALIBRATION_AHEAD
    if prepare:
        prepare(b)
    times = {}

    def b_answer():
        times["b scale"] = b.read()
        times["b"] = time.monotonic()

    start = time.monotonic()
    for _ in range(repeats):
        send(b, command)
    b.write(":CHANnel1:SCALe?")  # sent before A's *IDN?: only B's wait for its operations may let A pass
    t = threading.Thread(target=b_answer)
    t.start()
    asked = []  # A's *IDN?: (sent, answered)
    try:
        while True:
            sent = time.monotonic()
            idn = a.query("*IDN?")
            asked.append((sent, time.monotonic()))
            assert idn.startswith("KOLVET"), idn
            if repeats > 1 or sent - start >= CALIBRATION_AHEAD or "b" in times:
                break
    finally:
        t.join(B_TIMEOUT_MS / 1000)
    assert "b" in times, f"{name}: B's query after its operations never answered"
    ahead = times["b"] - asked[-1][1]
    assert ahead > one / 2, \
        f"{name}: A's *IDN? answered {1000 * ahead:.0f} ms before B's {repeats} operations ended, one takes {1000 * one:.0f} ms"
    if scale is not None:
        assert float(times["b scale"]) == scale, f"{name}: CHANnel1:SCALe? after them {times['b scale']!r}"
    done(b)


def saved_setup(b):
    b.write(":CHANnel1:SCALe %g" % SAVED_SCALE)
    b.write(':FILE:SAVE "%s",FLASH' % SETUP)
    SETUP_BLOCK["data"] = b.query_binary_values(":SYSTem:SETup?", datatype="B", container=bytes)
    done(b)
    error = b.query(":SYSTem:ERRor?").strip()
    assert error == '0,"No error"', error


def each_operation(a, b):
    """Every operation of B in turn; the faults of all of them."""
    saved_setup(b)
    faults = []
    for name in OPERATIONS:
        try:
            answered_before_b(a, b, name)
        except AssertionError as e:
            faults.append(str(e))
            done(b)
    assert not faults, "; ".join(faults)


def vxi11_link_waits_for_no_other(rm, root, inst):
    a, b = open_instr(rm), open_instr(rm)
    try:
        each_operation(a, b)
    finally:
        a.close()
        b.close()


def usb_link_waits_for_no_vxi11_link(rm, root, inst):
    sim_usb.install(root)
    usb_rm = pyvisa.ResourceManager("@py")
    a, b = open_usb(usb_rm), open_instr(rm)
    try:
        each_operation(a, b)
    finally:
        a.close()
        b.close()
        usb_rm.close()


PROMPT = 1.0  # seconds: A's answers beside B's waiting request


def waveform_request_waits_for_no_other(rm, root, inst):
    a, b = open_instr(rm), open_instr(rm)
    try:
        b.write(":TRIGger:SWEep NORMal;:TRIGger:LEVel 4;:RUN")  # the 1 V sine never reaches it
        done(b)
        b.timeout = int(WAIT_LIMIT * 1000)
        answer = {}
        b.write("Waveform1:DAT?")
        t = threading.Thread(target=lambda: answer.setdefault("b", b.read_raw()))
        t.start()
        try:
            sent = time.monotonic()
            assert a.query("*IDN?").startswith("KOLVET")
            a.query(":CHANnel1:SCALe?")
            took = time.monotonic() - sent
            wait_frames(root, 3)
            waiting = "b" not in answer
        finally:
            t.join(WAIT_LIMIT)
        assert took < PROMPT, f"A answered {1000 * took:.0f} ms after B's waveform request"
        assert waiting, "the screen stood still while B's waveform request waited"
        assert "b" in answer, "B's waveform request never answered"
    finally:
        b.write(":TRIGger:SWEep AUTO;:TRIGger:LEVel 0")
        done(b)
        a.close()
        b.close()


def with_serial(root):
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "SN.txt"), "w") as f:
        f.write("[MODEL] QEL2200KS\n[SERIAL] %s\n" % SERIAL)


if __name__ == "__main__":
    sys.exit(run_cases("remote-links-", "ch1 sine freq=1000 amp=1\n",
                       [waveform_request_waits_for_no_other, vxi11_link_waits_for_no_other,
                        usb_link_waits_for_no_vxi11_link],
                       call=lambda case, rm, root, inst: case(rm, root, inst), prepare=with_serial))
