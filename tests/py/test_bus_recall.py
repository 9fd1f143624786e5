#!/usr/bin/env python3
"""Bus trigger patterns through a setup recall, as a user's script does it
over VXI-11 with pyvisa and the pyvisa-py backend: the I2C address and data,
the SPI data, the CAN identifier and data and the LIN identifier and data
set with their qualifiers, the setup saved with FILE:SAVE and taken with
SYSTem:SETup?, the instrument reset with *RST and the setup recalled (the
file, and the block uploaded): every pattern query answers as before. An
I2C trigger on address 50 with data A5 01 recalled so fires on the traffic that carries
those bytes (SCL on CH1, SDA on CH2), as it did before the reset. A setup
without the patterns' block, as older files are, loads still.

Usage: python3 test_bus_recall.py --build <builddir>
"""
import re
import sys

from scope_support import wait_until
from test_setup_recall import Link
from test_vxi11 import run_cases

SIGNAL = "bus i2c rate=100000 interval=0.01 data=50w:a5.03,50w:a5.01\n"

# Each bus's patterns with the qualifier and lengths that use them; the
# queries that must answer alike after the recall.
PATTERNS = [
    ("SBUS:MODE I2C", "SBUS:I2C:DATA:SOURce CHANnel2", "SBUS:I2C:QUALifier ADATA", "SBUS:I2C:DATA:LEN 2",
     'SBUS:I2C:ADDRess "1010000"', 'SBUS:I2C:DATA "1010010100000001"'),
    ("SBUS:MODE SPI", "SBUS:SPI:QUALifier IDLEDATA", "SBUS:SPI:WIDTh 8", "SBUS:SPI:FRAMelen 2",
     'SBUS:SPI:DATA "10100101X0111100"'),
    ("SBUS:MODE CAN", "SBUS:CAN:QUALifier IDDATA", "SBUS:CAN:ID:MODE EXTended", "SBUS:CAN:DATA:LEN 3",
     'SBUS:CAN:ID "11010101111001101111011110X11"', 'SBUS:CAN:DATA "000100010010001000110011"'),
    ("SBUS:MODE LIN", "SBUS:LIN:QUALifier IDDATA", "SBUS:LIN:TRIGger:DATA:LENGth 4", 'SBUS:LIN:ID "100001"',
     'SBUS:LIN:DATA "00010001001000100011001101000100"'),
]
QUERIES = ["SBUS:I2C:QUALifier", "SBUS:I2C:ADDRess", "SBUS:I2C:DATA", "SBUS:I2C:DATA:LEN",
           "SBUS:SPI:QUALifier", "SBUS:SPI:FRAMelen", "SBUS:SPI:DATA", "SBUS:CAN:QUALifier", "SBUS:CAN:ID",
           "SBUS:CAN:DATA", "SBUS:CAN:DATA:LEN", "SBUS:LIN:QUALifier", "SBUS:LIN:ID", "SBUS:LIN:DATA"]
REFUSED_MS = 3000  # how long a query refused (no answer) is waited for
# The I2C address-and-data trigger the setup ends with, waiting for its frame.
TRIGGER = ["SBUS:MODE I2C", "SBUS:I2C:QUALifier ADATA", "TIMebase:SCALe 5e-5", "SBUS:TRIGger:SWEep NORMal"]


def answers(link):
    """Each query's answer; a refused one (no answer) as None."""
    got = {}
    kept, link.s.timeout = link.s.timeout, REFUSED_MS
    for q in QUERIES:
        link.s.write(q + "?")
        try:
            got[q] = link.s.read_raw().decode("latin-1").rstrip("\r\n")
        except Exception:  # a refused query answers nothing: the read times out
            got[q] = None
    link.s.timeout = kept
    return got


def triggers(link):
    """Whether a normal sweep takes a triggered record."""
    return wait_until(lambda: link.ask(":TRIGger:STATus?") == "TRIGED")


def patterns_come_back(rm, root):
    link = Link(rm)
    try:
        link.reset()
        for group in PATTERNS:
            for line in group:
                link.set(line)
        for line in TRIGGER:
            link.set(line)
        assert link.drain_errors() == []
        want = answers(link)
        assert None not in want.values(), want
        assert want["SBUS:I2C:DATA"] == "1010010100000001" and want["SBUS:LIN:ID"].endswith("100001"), want
        assert triggers(link), "the I2C data trigger never fired before the recall"
        name = "BUS.dat"
        link.save_file(root, name)
        data = link.setup_block()
        for source in ("the file", "the block"):
            link.reset()
            assert link.ask("SBUS:I2C:QUALifier?") != "ADATA"
            link.recall(source, name, data)
            assert wait_until(lambda: link.ask("SBUS:I2C:QUALifier?") == "ADATA"), f"{source} was not loaded"
            link.idle()
            got = answers(link)
            lost = {q: (want[q], got[q]) for q in QUERIES if got[q] != want[q]}
            assert not lost, f"{source}: {lost}"
            assert triggers(link), f"the I2C data trigger recalled from {source} never fired"
            assert link.drain_errors() == [], source
        # A setup from before the patterns had a block of their own still loads.
        old = re.sub(rb"TASK-BUS-PATTERN\r\n.*?\r\n(?=TASK-)", b"", data, flags=re.S)
        assert len(old) < len(data) and b"TASK-BUS-PATTERN" not in old
        link.reset()
        link.upload(old)
        assert wait_until(lambda: link.ask("SBUS:I2C:QUALifier?") == "ADATA"), "the older setup was not loaded"
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


if __name__ == "__main__":
    sys.exit(run_cases("bus-recall-py-", SIGNAL, [patterns_come_back],
                       call=lambda case, rm, root, inst: case(rm, root)))
