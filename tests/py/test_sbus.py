#!/usr/bin/env python3
"""The serial-bus commands of the running instrument through pyvisa with the
pyvisa-py backend over VXI-11: UART traffic written into the simulated
board's signal file is decoded, and SBUS:DATA? returns it as a
definite-length block holding exactly the bytes sent, and the decode menu's
CSV export on the USB disk reads with pandas into the columns and bytes
sent. Stopped, a decode setting changed decodes the kept record again; a
single sweep after a trigger condition changed lists the frames of its own
record, where numpy finds them in the RAW samples. Starts scopeapp from the build tree with a fresh instrument root and
its own portmapper port.

Usage: python3 test_sbus.py --build <builddir>
"""
import argparse
import os
import sys
import tempfile
import time

try:
    import numpy as np
    import pandas
    import pyvisa
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py python3-pandas")

from scope_support import WAIT_LIMIT, Tally, wait_until, write_signals
from test_vxi11 import Instrument, open_instr

SENT = [0x48, 0x69, 0x21]


def block(raw):
    """The data of a definite-length block "#<n><length><data>"."""
    assert raw[:1] == b"#", raw[:20]
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    data = raw[2 + digits:2 + digits + length]
    assert len(data) == length, (len(data), length)
    return data.decode()


def decoded(s, column=1):
    """A column of SBUS:DATA? (1 the data, as numbers); None while it gives no
    answer (each read waits a few seconds)."""
    kept, s.timeout = s.timeout, 5000
    s.write("SBUS:DATA?")
    try:
        lines = block(s.read_raw()).splitlines()
    except pyvisa.errors.VisaIOError:
        return None
    finally:
        s.timeout = kept
    rows = [line.split(",") for line in lines[2:]]
    return [r[column] for r in rows] if column != 1 else [int(r[1], 16) for r in rows]


def uart_traffic(inst, rm, root):
    with open(os.path.join(root, "dev", "signals"), "w") as f:
        f.write("bus uart rate=9600 parity=even interval=0.02 data=%s\n" % ",".join("%x" % b for b in SENT))
    s = open_instr(rm)
    try:
        # 14 ms over the screen: the burst, from the trigger at the middle, lies whole in the record.
        s.write("TIMebase:SCALe 1e-3")
        s.write("SBUS:MODE RS232")
        assert s.query("SBUS:MODE?") == "RS232\r\n"
        s.write("SBUS:RS232:BAUDrate 9600")
        s.write("SBUS:RS232:PARity EVEN")
        # The traffic's framing: idle high, 8 data bits, LSB first.
        s.write("SBUS:RS232:POLarity POSitive")
        s.write("SBUS:RS232:DATA:BIT 8")
        s.write("SBUS:RS232:BITorder LSBFirst")
        s.write("SBUS:BASE HEX")
        # Normal sweep: every record holds a burst (an auto record may fall between them).
        s.write("SBUS:TRIGger:SWEep NORMal")
        assert s.query("SBUS:RS232:BAUDrate?") == "9600\r\n"
        assert s.query("SBUS:TRIGger:SWEep?").strip().upper().startswith("NORM")
        rows = []
        # Until a record holds decoded rows SBUS:DATA? gives no answer at all: each read
        # waits a few seconds, and the question is asked again until the deadline.
        s.timeout = 5000
        deadline = time.monotonic() + WAIT_LIMIT
        while time.monotonic() < deadline:
            s.write("SBUS:DATA?")
            try:
                text = block(s.read_raw())
            except pyvisa.errors.VisaIOError:
                continue
            lines = text.splitlines()
            assert lines[:2] == ["RS232", "TIME,DATA,CHECK"], lines[:3]
            rows = [line.split(",") for line in lines[2:]]
            if [int(r[1], 16) for r in rows] == SENT:
                break
            time.sleep(0.2)
        assert [int(r[1], 16) for r in rows] == SENT, rows
        assert all(r[2] == "1" for r in rows), rows  # good bytes: event 1
    finally:
        s.close()


def csv_with_pandas(inst, rm, root):
    """The decode menu's save (trigger menu, decode key, Next, save Set, save) writes the
    table of the traffic as udisk/Storage/Decode/Decode.csv: a title row,
    then the time and data columns."""
    path = os.path.join(root, "udisk", "Storage", "Decode", "Decode.csv")
    s = open_instr(rm)
    inst.drain()
    try:
        for key in ("KEY:TMENu", "KEY:DECode", "KEY:F5", "KEY:F2", "KEY:F2"):
            s.write(key)
            time.sleep(0.3)
        wait_until(lambda: os.path.exists(path), interval=0.2)
    finally:
        s.close()
    if not os.path.exists(path):
        seen = []
        while True:
            line = inst.next_line(0.1)
            if line is None:
                break
            seen.append(line)
        print("\n".join(l for l in seen if "Sent" not in l and "0x" not in l)[-6000:])
    with open(path) as f:
        assert f.readline() == "Decode:RS232\n"
    table = pandas.read_csv(path, skiprows=1)
    assert list(table.columns) == ["time", "data"], table.columns
    assert table["data"].tolist() == SENT, table
    assert str(table["data"].dtype) == "int64"
    assert all(t[-2:] in ("ns", "us", "ms") or t[-1] == "s" for t in table["time"]), table


def stopped_bit_order(inst, rm, root):
    """Stopped, the bit order changed decodes the kept record again: the bytes
    sent go on the wire LSB first, so read MSB first they come out with their
    bits reversed; set back, they read as sent."""
    s = open_instr(rm)
    try:
        assert wait_until(lambda: decoded(s) == SENT), decoded(s)
        s.write(":STOP")
        assert wait_until(lambda: s.query(":TRIGger:STATus?").strip() == "STOP")
        reversed_bits = [int("{:08b}".format(b)[::-1], 2) for b in SENT]
        s.write("SBUS:RS232:BITorder MSBFirst")
        assert wait_until(lambda: decoded(s) == reversed_bits), decoded(s)
        s.write("SBUS:RS232:BITorder LSBFirst")
        assert wait_until(lambda: decoded(s) == SENT), decoded(s)
    finally:
        s.write(":RUN")
        s.close()


# Two CAN frames each millisecond at 500 kbit/s (2 us a bit): a standard and an
# extended identifier. At 50 us/div a 7K record holds 0.1 us a sample.
CAN_IDS = [0x123, 0x1ABCDEF]
CAN_BIT_US, CAN_SAMPLE_US = 2.0, 0.1


def can_frame_starts(s):
    """The start of frame of each CAN frame in CH1's RAW record (us from its
    first sample): a dominant edge after at least seven recessive bits."""
    for line in (":WAVeform:SOURce CHANnel1", ":WAVeform:FORMat BYTE", ":WAVeform:POINts 2500",
                 ":WAVeform:STARt 0", ":WAVeform:MODE RAW"):
        s.write(line)
    codes = bytearray()
    for _ in range(8):
        codes += s.query_binary_values(":WAVeform:DATA?", datatype="B", container=bytes)
        if s.query(":WAVeform:STARt?").strip() == "-1":
            break
    s.write(":WAVeform:MODE NORMal")
    c = np.frombuffer(bytes(codes), dtype=np.uint8).astype(float)
    recessive = c > (c.min() + c.max()) / 2
    falls = np.flatnonzero(recessive[:-1] & ~recessive[1:]) + 1
    rises = np.flatnonzero(~recessive[:-1] & recessive[1:]) + 1
    starts = []
    for f in falls:
        before = rises[rises < f]
        if f - (before[-1] if len(before) else 0) >= 7 * CAN_BIT_US / CAN_SAMPLE_US:
            starts.append(f * CAN_SAMPLE_US)
    return starts


def single_after_condition_change(inst, rm, root):
    """A single sweep after the trigger condition changed while stopped: the
    frames SBUS:DATA? lists are those of the new record, each identifier one
    bit after a start of frame the RAW samples hold."""
    write_signals(root, "bus can rate=500000 interval=0.001 data=123:11.22,1abcdefx:01.02.03\n")
    s = open_instr(rm)

    def listed():
        """Each frame's start of frame by SBUS:DATA? (us) and the identifiers."""
        times, checks, data = decoded(s, 0), decoded(s, 2), decoded(s)
        ids = [i for i, (check, d) in enumerate(zip(checks, data)) if check in ("5", "6")]
        return [float(times[i][:-2]) - CAN_BIT_US for i in ids], [data[i] for i in ids]

    def same_frames():
        starts, ids = listed()
        raw = can_frame_starts(s)
        return ids == CAN_IDS and len(raw) == 2 and np.allclose(starts, raw, atol=0.5)

    try:
        for line in (":ACQuire:MEMory:DEPTh 7K", "TIMebase:SCALe 5e-5", "SBUS:MODE CAN",
                     "SBUS:CAN:SIGNal:BAUDrate 500000", "SBUS:CAN:QUALifier ID", "SBUS:CAN:ID:MODE EXTended",
                     'SBUS:CAN:ID "{:029b}"'.format(CAN_IDS[1]), "SBUS:TRIGger:SWEep SINGle", ":RUN"):
            s.write(line)
        assert wait_until(lambda: s.query(":TRIGger:STATus?").strip() == "STOP")
        assert wait_until(same_frames), (listed(), can_frame_starts(s))
        # Each condition puts the frames elsewhere in the record: each sweep's are listed.
        for qualifier in ("START", "ID", "START", "ID"):
            before = listed()[0]
            s.write("SBUS:CAN:QUALifier " + qualifier)
            s.write(":RUN")
            assert wait_until(lambda: s.query(":TRIGger:STATus?").strip() == "STOP")
            assert wait_until(same_frames), (qualifier, before, listed(), can_frame_starts(s))
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tmp = tempfile.mkdtemp(prefix="sbus-py-")
    root = os.path.join(tmp, "root")
    os.makedirs(os.path.join(root, "udisk"))
    inst = Instrument(build, root, False)
    rpc.PMAP_PORT = inst.portmap
    rm = pyvisa.ResourceManager("@py")
    tally = Tally()
    tally.run("uart_traffic", lambda: uart_traffic(inst, rm, root))
    tally.run("csv_with_pandas", lambda: csv_with_pandas(inst, rm, root))
    tally.run("stopped_bit_order", lambda: stopped_bit_order(inst, rm, root))
    tally.run("single_after_condition_change", lambda: single_after_condition_change(inst, rm, root))
    rm.close()
    return tally.finish(inst, "scopeapp", tmp)


if __name__ == "__main__":
    sys.exit(main())
