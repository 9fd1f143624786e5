"""The state explorer's serial buses: traffic written into dev/signals (a
line "bus <kind> ..." beside the channels' signals), the bus trigger and the
decode set over SCPI, single and normal sweeps, and decode settings or the
trigger condition changed while stopped.

The model of the decode is the traffic as the protocol puts it on the line
(UART characters; CAN frames with their stuff bits and CRC; I2C frames),
placed by the
trigger condition of the record's acquisition: each point of the traffic
where the condition holds may stand at the trigger's time, and the record
holds the frames of the window around it. A decoder with the settings now
reads from each frame that lies whole in the window what the protocol says
(MSB-first reading of LSB-first characters: their bits reversed; the number
base as asked). SBUS:DATA? must list exactly those rows, at their times, for
one of those points (a frame the window cuts may give anything). A single
sweep's 7K record must hold, in CH1's RAW samples, the starts of bursts or
frames where one of those points puts them, and its decode is judged for
that point. What the model cannot tell (a rate, polarity or framing other
than the traffic's, a comparator level outside a line's swing, a condition it
does not place, a re-windowed stopped record) is counted as not judged."""
import sys

from hypothesis import strategies as st
from hypothesis.stateful import rule
import numpy as np
import pyvisa

import explore_oracles as orc
from explore_settings import BUS_TYPES
from scope_support import wait_until

DIVISIONS = 14
DATA_WAIT_MS = 1500  # SBUS:DATA? answers nothing while the decode holds no row: a read waits this long
UNKNOWN_WAIT = 3  # seconds a single sweep on a condition the model does not place is given to end
LEAD_BITS = 2  # idle bits before a burst's first bit
CAN_EOF_BITS, CAN_IFS_BITS, CAN_STUFF_RUN = 7, 3, 5
CAN_CRC_POLY = 0x4599
# Idle bits before a burst's first start bit (UART), its first start (I2C, on
# SCL) or a frame's start of frame (CAN) at the least: what tells a start in
# CH1's RAW samples.
QUIET_BITS = {"uart": 10, "can": 10, "i2c": 10}
RAW_POINTS = 7000
LINE_HIGH = 3.3  # volts of a high bus line (0 V low)
LINE_VDIV = 1.0  # volts a division at the input a line's channel is set to with the traffic
LEVEL_MARGIN = 0.3  # volts below the high level a comparator level must stay
LEVEL_STEP = 0.06  # volts of a level code and a half at 1 V/div
LINE_CODES = (2, 253, 10)  # codes a bus line must lie within, and span at the least
# Event numbers SBUS:DATA? gives in its CHECK column.
EV_DATA, EV_WRITE, EV_READ, EV_EXT_ID, EV_ID, EV_DLC, EV_CRC, EV_ACK = 1, 3, 4, 5, 6, 7, 9, 13


class DecodeFault(AssertionError):
    """The decoded bus traffic is not the model's."""


class BusTriggerFault(AssertionError):
    """A bus-triggered record does not stand where its condition holds."""


class BusTraffic:
    """One "bus" line of dev/signals: a UART (`items` the bytes), CAN
    (`items` (identifier, extended, data bytes)) or I2C (`items` (address,
    read, data bytes); SCL on CH1, SDA on CH2) burst every `interval` s."""

    def __init__(self, kind, rate, interval, items, tdiv, parity="none"):
        self.kind, self.rate, self.interval, self.items = kind, rate, interval, items
        self.tdiv, self.parity = tdiv, parity
        self.mode = {"uart": "RS232", "can": "CAN", "i2c": "I2C"}[kind]
        self.bits = 8

    def line(self, name):
        if self.kind == "uart":
            data = ",".join(f"{b:x}" for b in self.items)
            return f"bus uart rate={self.rate:g} parity={self.parity} interval={self.interval:g} data={data}"
        marks = ("x", "") if self.kind == "can" else ("r", "w")
        data = ",".join(f"{i:x}{marks[0] if flag else marks[1]}" + (":" + ".".join(f"{b:02x}" for b in d) if d else "")
                        for i, flag, d in self.items)
        return f"bus {self.kind} rate={self.rate:g} interval={self.interval:g} data={data}"

    def describe(self):
        return self.line("bus")

    def channels(self):
        return (1, 2) if self.kind == "i2c" else (1,)

    def __repr__(self):
        return f"TRAFFIC[{self.name!r}]"

    def frames(self):
        """Each frame of a burst: (start, end, rows, points) in seconds from
        the burst's start; rows (time, value, event, field), points by
        condition ("start", "id", "data") where the trigger fires."""
        return {"uart": uart_frames, "can": can_frames, "i2c": i2c_frames}[self.kind](self)


def uart_frames(tr):
    """Start bit, data LSB first, parity, one stop bit; an idle bit between characters."""
    bit = 1.0 / tr.rate
    extra = 0 if tr.parity == "none" else 1
    t, out = LEAD_BITS * bit, []
    for value in tr.items:
        end = t + (1 + tr.bits + extra + 1) * bit
        out.append((t, end, [(t, value, EV_DATA, "byte")], {"start": t, "data": end, "value": value}))
        t = end + bit
    return out


def i2c_frames(tr):
    """Start (SDA falls with SCL high), half a bit, the address and R/W, the
    acknowledge, each byte and its acknowledge (SCL high in each bit's second
    half), stop, two idle bits."""
    bit = 1.0 / tr.rate
    t, out = LEAD_BITS * bit, []
    for address, read, data in tr.items:
        a0 = t + bit / 2
        rows = [(a0, address, EV_READ if read else EV_WRITE, "address")]
        rows += [(a0 + 9 * (i + 1) * bit, b, EV_DATA, "byte") for i, b in enumerate(data)]
        end = a0 + 9 * (1 + len(data)) * bit + bit
        out.append((t, end, rows, {"start": t, "address": a0 + 8 * bit, "ident": address, "read": read}))
        t = end + 2 * bit
    return out


def can_crc(bits):
    crc = 0
    for b in bits:
        nxt = ((crc >> 14) & 1) ^ b
        crc = (crc << 1) & 0x7FFF
        if nxt:
            crc ^= CAN_CRC_POLY
    return crc


def can_frames(tr):
    """Data frames back to back: SOF .. CRC bit-stuffed, CRC delimiter, ACK
    (acknowledged), ACK delimiter, end of frame, intermission."""
    bit = 1.0 / tr.rate
    t, out = LEAD_BITS * bit, []
    for ident, ext, data in tr.items:
        head = [0]
        put = (lambda v, n: head.extend((v >> i) & 1 for i in range(n - 1, -1, -1)))
        if ext:
            put(ident >> 18 & 0x7FF, 11), put(3, 2), put(ident & 0x3FFFF, 18), put(0, 3)
        else:
            put(ident, 11), put(0, 3)
        id_end = 1 + (11 + 2 + 18 if ext else 11)
        dlc_at = id_end + 3
        put(len(data), 4)
        for b in data:
            put(b, 8)
        crc_at = len(head)
        crc = can_crc(head)
        put(crc, 15)
        at, run, last, now = [], 0, None, t
        for b in head:  # each bit's start, stuff bits between
            at.append(now)
            now += bit
            run = run + 1 if b == last else 1
            last = b
            if run == CAN_STUFF_RUN:
                now += bit
                last, run = 1 - b, 1
        at.append(now)
        ack = now + bit
        end = ack + 2 * bit
        rows = [(at[1], ident, EV_EXT_ID if ext else EV_ID, "id"), (at[dlc_at], len(data), EV_DLC, "dlc")]
        rows += [(at[dlc_at + 4 + 8 * i], b, EV_DATA, "byte") for i, b in enumerate(data)]
        rows += [(at[crc_at], crc, EV_CRC, "crc"), (ack, 0, EV_ACK, "ack")]
        out.append((t, end, rows, {"start": t, "id": at[id_end], "ident": ident, "ext": ext}))
        t = end + (CAN_EOF_BITS + CAN_IFS_BITS) * bit
    return out


TRAFFIC = {
    "uart 9600 8N1": BusTraffic("uart", 9600, 0.02, [0x48, 0x69, 0x21], 1e-3),
    "uart 19200 8E1": BusTraffic("uart", 19200, 0.01, [0xA5, 0x3C, 0x0F, 0x81], 5e-4, parity="even"),
    "can 500k standard and extended": BusTraffic("can", 500000, 0.001,
                                                 [(0x123, False, [0x11, 0x22]), (0x1ABCDEF, True, [1, 2, 3])], 5e-5),
    "can 250k": BusTraffic("can", 250000, 0.002, [(0x7A5, False, [0xDE, 0xAD]), (0x0F0, False, [])], 1e-4),
    "i2c 100k write and read": BusTraffic("i2c", 100000, 0.005, [(0x50, False, [0xA5, 0x01]), (0x23, True, [0x42])],
                                          1e-4),
}
for _name, _t in TRAFFIC.items():
    _t.name = _name

# A trigger condition by kind: "start" (each frame), "first"/"second" (the
# identifier of that CAN frame, the value of that UART character, the address
# and direction of that I2C frame).
CONDITIONS = ["start", "first", "second"]
# What a stopped change does, by protocol (a decode setting or the condition).
CHANGES = ["bit order", "rate", "rate back", "polarity", "polarity back", "base DEC", "base HEX", "base ASCII",
           "base BIN", "condition start", "condition first", "condition second"]
# What a bus setting may move: its patterns, and the trigger's source and
# level, which follow the bus's source.
BUS_MOVES = ("CAN:*", "I2C:*", "TRIG:SOUR", "TRIG:LEV")
THEN = ["stay", ":RUN", ":TRIGger:SWEep SINGle;:RUN", "KEY:RS"]


def condition_commands(tr, cond, order="LSBFirst"):
    """A condition's commands; a UART character's value as a decoder of the bit order `order` reads it."""
    if tr.kind == "uart":
        if cond == "start":
            return [":SBUS:RS232:QUALifier BEGFrame"]
        value = tr.items[0 if cond == "first" else 1]
        value = value if order == "LSBFirst" else reverse_bits(value, 8)
        return [":SBUS:RS232:QUALifier DATA", f':SBUS:RS232:DATA "{value:08b}"']
    if tr.kind == "i2c":
        if cond == "start":
            return [":SBUS:I2C:QUALifier STARt"]
        address, read, _ = tr.items[0 if cond == "first" else 1]
        return [":SBUS:I2C:QUALifier ADDRess", ":SBUS:I2C:ASIZe 7",
                f":SBUS:I2C:ADIRection {'READ' if read else 'WRITE'}", f':SBUS:I2C:ADDRess "{address:07b}"']
    if cond == "start":
        return [":SBUS:CAN:QUALifier START"]
    ident, ext, _ = tr.items[0 if cond == "first" else 1]
    return [":SBUS:CAN:QUALifier ID", f":SBUS:CAN:ID:MODE {'EXTended' if ext else 'STANdard'}",
            f':SBUS:CAN:ID "{ident:0{29 if ext else 11}b}"']


def framing_commands(tr):
    """The decode set to the traffic's framing, read in hexadecimal."""
    if tr.kind == "uart":
        return [":SBUS:MODE RS232", f":SBUS:RS232:BAUDrate {tr.rate}", f":SBUS:RS232:PARity {tr.parity.upper()}",
                ":SBUS:RS232:POLarity POSitive", ":SBUS:RS232:DATA:BIT 8", ":SBUS:RS232:STOP:BIT 1",
                ":SBUS:RS232:BITorder LSBFirst", ":SBUS:RS232:SOURce CHANnel1", ":SBUS:BASE HEX"]
    if tr.kind == "i2c":
        return [":SBUS:MODE I2C", ":SBUS:I2C:CLOCk:SOURce CHANnel1", ":SBUS:I2C:DATA:SOURce CHANnel2", ":SBUS:BASE HEX"]
    return [":SBUS:MODE CAN", f":SBUS:CAN:SIGNal:BAUDrate {tr.rate}", ":SBUS:CAN:SIGNal:DEFinition CANL",
            ":SBUS:CAN:SOURce CHANnel1", ":SBUS:BASE HEX"]


def change_commands(tr, change, now):
    """The commands of a stopped change (None: not one for this bus)."""
    uart = tr.kind == "uart"
    if change == "bit order":
        order = "LSBFirst" if now.get("order") == "MSBFirst" else "MSBFirst"
        return [f":SBUS:RS232:BITorder {order}"] if uart else None
    if tr.kind == "i2c" and change.startswith(("rate", "polarity")):
        # No rate or polarity: the clock taken from the other input (and back) instead.
        return [f":SBUS:I2C:CLOCk:SOURce {'CHANnel1' if change.endswith('back') else 'CHANnel2'}"]
    if change.startswith("rate"):
        rate = tr.rate * (2 if change == "rate" else 1)
        return [f":SBUS:RS232:BAUDrate {rate}" if uart else f":SBUS:CAN:SIGNal:BAUDrate {rate}"]
    if change.startswith("polarity"):
        back = change.endswith("back")
        if uart:
            return [f":SBUS:RS232:POLarity {'POSitive' if back else 'NEGative'}"]
        return [f":SBUS:CAN:SIGNal:DEFinition {'CANL' if back else 'CANH'}"]
    if change.startswith("base"):
        base = change.split()[1]
        return None if base == "ASCII" and not uart else [f":SBUS:BASE {base}"]
    return condition_commands(tr, change.split()[1], now.get("order", "LSBFirst"))


def reverse_bits(value, bits):
    return int(f"{value:0{bits}b}"[::-1], 2)


CONTROL = {**{i: n for i, n in enumerate("SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 "
                                          "NAK SYN ETB CAN EM SUB ESC FS GS RS US".split(), 1)}, 127: "DEL"}


def formatted(value, base, bits):
    if base == "HEX":
        return f"{value:X}"
    if base == "DEC":
        return f"{value:d}"
    if base == "BINary":
        return f"{value:0{bits}b}"
    return "*" if value >= 128 else CONTROL.get(value, chr(value))


def row_time(text):
    """A time of SBUS:DATA? in seconds, and the rounding its print allows."""
    for suffix, unit in (("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9), ("s", 1.0)):
        if text.endswith(suffix):
            return float(text[:-len(suffix)]) * unit, (0.05 * unit if suffix != "ns" else 1e-9)
    raise DecodeFault(f"SBUS:DATA?: a time {text!r} of no unit")


class BusRules:
    """Rules and the decode check (called from the invariant)."""

    bus_acq = None  # the acquisition the trigger condition below was taken for
    bus_cond = None  # the trigger condition and decode settings a record was taken with

    # --- reading the instrument -----------------------------------------------------------------

    def bus_settings(self, tr):
        """The decode settings and trigger condition in force."""
        ask = self.sc.ask
        now = {"mode": ask(":TRIGger:MODE?;:SBUS:MODE?"), "base": ask(":SBUS:BASE?")}
        if tr.kind == "uart":
            now.update(rate=float(ask(":SBUS:RS232:BAUDrate?")), order=ask(":SBUS:RS232:BITorder?"),
                       polarity=ask(":SBUS:RS232:POLarity?"), parity=ask(":SBUS:RS232:PARity?"),
                       bits=int(ask(":SBUS:RS232:DATA:BIT?")), stops=int(ask(":SBUS:RS232:STOP:BIT?")),
                       source=ask(":SBUS:RS232:SOURce?"), qual=ask(":SBUS:RS232:QUALifier?"))
            if now["qual"] == "DATA":
                now["pattern"] = ask(":SBUS:RS232:DATA?")
        elif tr.kind == "i2c":
            clock, data = ask(":SBUS:I2C:CLOCk:SOURce?"), ask(":SBUS:I2C:DATA:SOURce?")
            now.update(rate=tr.rate, source=clock if data == "CHANnel2" else "another", polarity="",
                       qual=ask(":SBUS:I2C:QUALifier?"))
            if now["qual"] == "ADDRess":
                now.update(pattern=ask(":SBUS:I2C:ADDRess?"), size=ask(":SBUS:I2C:ASIZe?"),
                           direction=ask(":SBUS:I2C:ADIRection?"))
        else:
            now.update(rate=float(ask(":SBUS:CAN:SIGNal:BAUDrate?")), source=ask(":SBUS:CAN:SOURce?"),
                       polarity=ask(":SBUS:CAN:SIGNal:DEFinition?"), qual=ask(":SBUS:CAN:QUALifier?"))
            if now["qual"] == "ID":
                now.update(pattern=ask(":SBUS:CAN:ID?"), idmode=ask(":SBUS:CAN:ID:MODE?"))
        return now

    def decoded_rows(self):
        """SBUS:DATA?'s rows (time, data, check), None when it answers nothing."""
        link = self.sc.a
        kept, link.timeout = link.timeout, DATA_WAIT_MS
        link.write(":SBUS:DATA?")
        try:
            raw = link.read_raw()
        except pyvisa.errors.VisaIOError:
            return None
        finally:
            link.timeout = kept
        if raw[:1] != b"#":
            raise DecodeFault(f"SBUS:DATA?: no block: {raw[:20]!r}")
        digits = int(raw[1:2])
        length = int(raw[2:2 + digits])
        lines = raw[2 + digits:2 + digits + length].decode(errors="replace").splitlines()
        return [tuple(line.rsplit(",", 2)) for line in lines[2:]]

    # --- the model ------------------------------------------------------------------------------

    @staticmethod
    def unreadable(tr, now):
        """Why a decoder with these settings reads the traffic in a way the
        model does not tell (None: it reads it)."""
        if now["mode"] != tr.mode:
            return "a bus type other than the traffic's"
        if abs(now["rate"] - tr.rate) > 1e-6 * tr.rate:
            return "a rate other than the traffic's"
        if now["source"] != "CHANnel1":
            return "a source without the traffic"
        if tr.kind == "uart":
            if (now["polarity"], now["parity"], now["bits"], now["stops"]) != ("POSitive", tr.parity.upper(), 8, 1):
                return "a polarity or framing other than the traffic's"
        elif tr.kind == "can" and now["polarity"] != "CANL":
            return "a polarity other than the traffic's"
        if now["base"] == "BINary" and tr.kind == "can":
            return "binary base of identifiers wider than a byte"
        return None

    @staticmethod
    def trigger_points(tr, cond):
        """The points of a burst where the record's condition fires (None:
        a condition the model does not place)."""
        if cond is None or BusRules.unreadable(tr, dict(cond, base="HEX")):
            return None
        points = []
        for _, _, _, p in tr.frames():
            if tr.kind == "uart":
                value = p["value"] if cond["order"] == "LSBFirst" else reverse_bits(p["value"], 8)
                if cond["qual"] == "BEGFrame":
                    points.append(p["start"])
                elif cond["qual"] == "DATA" and int(cond["pattern"], 2) == value:
                    points.append(p["data"])
                elif cond["qual"] not in ("BEGFrame", "DATA"):
                    return None
            elif tr.kind == "i2c":
                if cond["qual"] == "STARt":
                    points.append(p["start"])
                elif cond["qual"] == "ADDRess" and cond["size"] == "7" and "X" not in cond["pattern"]:
                    if int(cond["pattern"], 2) == p["ident"] and cond["direction"] in (
                            "ANY", "READ" if p["read"] else "WRITE"):
                        points.append(p["address"])
                else:
                    return None
            elif cond["qual"] == "START":
                points.append(p["start"])
            elif cond["qual"] == "ID" and "X" not in cond["pattern"]:
                if (cond["idmode"] == "EXTended") == p["ext"] and int(cond["pattern"], 2) == p["ident"]:
                    points.append(p["id"])
            else:
                return None
        return points

    @staticmethod
    def window_rows(tr, now, left, right):
        """What the decoder reads of the window [left, right] (burst time):
        the rows of the frames whole in it, and the spans of those it cuts."""
        rows, cut, starts = [], [], []
        frames = tr.frames()
        for k in range(int((left // tr.interval)) - 1, int(right // tr.interval) + 2):
            for start, end, frame_rows, _ in frames:
                start, end = start + k * tr.interval, end + k * tr.interval
                if end < left or start > right:
                    continue
                if (tr.kind == "can" or frame_rows is frames[0][2]) and start - left >= QUIET_BITS[tr.kind] / tr.rate:
                    starts.append(start - left)  # a start the RAW samples show after their quiet run
                if start < left or end > right:
                    cut.append((start - left, end - left))
                    continue
                for t, value, event, field in frame_rows:
                    if tr.kind == "uart" and now["order"] == "MSBFirst":
                        value = reverse_bits(value, 8)
                    rows.append((t + k * tr.interval - left, formatted(value, now["base"], 8), event))
        return rows, cut, starts

    @staticmethod
    def compare(tr, want, cut, got):
        """None when the rows read are the model's; else what differs. A row
        read within its print's rounding of a frame the window cuts may be of
        that frame: not judged. A row of the model as near one may print
        there: it may be missing."""
        tol = 1.5 / tr.rate

        def near_cut(t, slack):
            return any(a - slack <= t <= b + slack for a, b in cut)

        read, widest = [], 0.0
        for t, data, check in got:
            at, rounding = row_time(t)
            widest = max(widest, rounding)
            if not near_cut(at, tol + rounding):
                read.append((at, rounding, data, check))
        n = 0
        for t, value, event in want:
            if n < len(read):
                at, rounding, data, check = read[n]
                if data == value and check == str(event) and abs(at - t) <= tol + rounding:
                    n += 1
                    continue
            if near_cut(t, tol + 2 * widest):
                continue
            if n == len(read):
                return f"no row where the model has {t * 1e6:.1f} us {value},{event}"
            return f"row {at * 1e6:.1f} us {data},{check} where the model has {t * 1e6:.1f} us {value},{event}"
        if n < len(read):
            return f"{len(read) - n} rows past the model's last, from {read[n][0] * 1e6:.1f} us"
        return None

    def decode_is_model(self, s):
        """SBUS:DATA? against the model, where the traffic is applied."""
        tr = self.sc.signals.get("bus")
        if tr is None:
            return
        if self.acq is not self.bus_acq:  # a new record: the condition it was taken with
            self.bus_acq = self.acq
            self.bus_cond = self.bus_settings(tr) if s.get("TRIG:MODE") == tr.mode else None
        why = self.unjudged_decode(tr, s)
        if why:
            count_unjudged(self, f"decode: {why}")
            return
        now = self.bus_settings(tr)
        why = self.unreadable(tr, now)
        if why:
            count_unjudged(self, f"decode: {why}")
            return
        points = self.trigger_points(tr, self.bus_cond)
        if self.stopped and points is not None and now != self.bus_cond:
            # A bus setter ends with a sample of the board: stopped, a record of the condition now may replace it.
            points += self.trigger_points(tr, now) or []
        if points is None:
            count_unjudged(self, "decode: a trigger condition the model does not place")
            return
        if not points:
            count_unjudged(self, "decode: a condition the traffic never meets")
            return
        half = DIVISIONS / 2 * self.acq.tdiv

        raw = self.raw_starts(tr, s)
        if raw is not None:
            expected = [self.window_rows(tr, now, p + self.acq.toffs - half, p + self.acq.toffs + half)[2]
                        for p in points]
            placed = [p for p, model in zip(points, expected) if self.same_starts(tr, raw, model)]
            if not placed:
                raise BusTriggerFault(
                    f"{tr.describe()}, the record's condition {self.bus_cond}: the RAW samples start bursts or "
                    f"frames at {[round(t * 1e6, 1) for t in raw]} us, where the condition holds at none: "
                    + "; ".join(f"at the point {p * 1e6:.1f} us: {[round(t * 1e6, 1) for t in model]}"
                                for p, model in zip(points, expected)))
            points = placed  # the decode must be of the record the samples hold
            machine_module(self).JUDGED["bus-triggered RAW records"] += 1

        def check():
            got = self.decoded_rows()
            if got is None:
                got = []
            misses = []
            for p in points:
                left = p + self.acq.toffs - half
                want, cut, _ = self.window_rows(tr, now, left, left + 2 * half)
                miss = self.compare(tr, want, cut, got)
                if miss is None:
                    return
                misses.append(f"at the point {p * 1e6:.1f} us: {miss}")
            raise DecodeFault(f"{tr.describe()} ({'stopped' if self.stopped else 'running'}, {now}, the record's "
                              f"condition {self.bus_cond}): SBUS:DATA? {got[:16]} is no window of the traffic "
                              f"where the condition holds: " + "; ".join(misses))

        self.until_holds(check)
        self.bus_judged()

    def raw_starts(self, tr, s):
        """Where CH1's RAW samples start a burst (UART) or a frame (CAN): a
        fall after the quiet run (seconds from the record's first sample);
        None where the record is not a whole 7K one of a single sweep."""
        if not self.stopped or s.get("ACQ:DEPT") != "7K" or self.acq.s.get("TRIG:SWE") != "SINGle":
            count_unjudged(self, "bus trigger: running, deep or not a single sweep")
            return None
        if self.acq.s.get("ACQ:TYPE") == "AVERage":  # each acquisition triggered at any point of the condition
            count_unjudged(self, "bus trigger: an averaged record")
            return None
        self.sc.write(f":WAVeform:SOURce CHANnel1;:WAVeform:FORMat BYTE;:WAVeform:POINts {RAW_POINTS};"
                      ":WAVeform:MODE RAW")
        self.sc.opc()
        codes = np.array(self.sc.a.query_binary_values(":WAVeform:DATA?", datatype="B", container=list), dtype=float)
        self.sc.write(":WAVeform:MODE NORMal")
        if len(codes) != RAW_POINTS or codes.max() - codes.min() < 20:
            count_unjudged(self, "bus trigger: a RAW record not of the traffic's levels")
            return None
        dt = DIVISIONS * self.acq.tdiv / len(codes)
        high = codes > (codes.min() + codes.max()) / 2
        falls = np.flatnonzero(high[:-1] & ~high[1:]) + 1
        rises = np.flatnonzero(~high[:-1] & high[1:]) + 1
        quiet = QUIET_BITS[tr.kind] / tr.rate / dt
        starts = []
        for f in falls:
            before = rises[rises < f]
            if f - (before[-1] if len(before) else 0) >= quiet:  # high since that rise, or since the record's start
                starts.append(f * dt)
        return starts

    @staticmethod
    def same_starts(tr, raw, model):
        tol = 1.5 / tr.rate
        return len(raw) == len(model) and all(abs(a - b) <= tol for a, b in zip(raw, model))

    def unjudged_decode(self, tr, s):
        acq = self.acq
        if acq is None or self.acq_unknown:
            return "an acquisition the model does not know"
        if acq.signals.get("bus") is not tr:
            return "traffic changed since the record"
        for why, here in (("X-Y, FFT or multi-scope", s.get("DISP:TYPE") != "YT" or s.get("MATH:MODE") == "FFT"
                           or orc.on(s, "TIM:INDP")),
                          ("zoom", s.get("TIM:MODE") != "MAIN"),
                          ("an auto sweep's record", not self.stopped and s.get("TRIG:SWE") == "AUTO"),
                          ("waiting for a trigger", not self.stopped and s.get("TRIG:SWE") == "SINGle"),
                          ("a re-windowed stopped record", acq.tdiv != s.get("TIM:SCAL")
                           or acq.toffs != (s.get("TIM:OFFS") or 0.0))):
            if here:
                return why
        return self.lines_unseen(tr, acq.s)

    @staticmethod
    def lines_unseen(tr, a):
        """Why the acquisition's settings `a` keep the bus lines from the
        decoder: a line beyond the ADC's codes, not DC-coupled or inverted,
        or a comparator level outside its swing (the levels are the
        channels' trigger levels; the snapshot shows its source's)."""
        for n in tr.channels():
            vert = orc.Vertical(a, n)
            low, high = (vert.pos + v / vert.tip * orc.CODES_PER_DIV for v in (0.0, LINE_HIGH))
            if low < LINE_CODES[0] or high > LINE_CODES[1] or high - low < LINE_CODES[2]:
                return "a bus line beyond the ADC's codes"
            if a.get(f"CHAN{n}:COUP") != "DC" or orc.on(a, f"CHAN{n}:INV"):
                return "a bus line not DC-coupled, or inverted"
        source = {"CHANnel1": 1, "CHANnel2": 2}.get(a.get("TRIG:SOUR"))
        if source not in tr.channels() or a.get("TRIG:LEV") is None:
            return "a comparator level the snapshot does not show"
        level = a["TRIG:LEV"] / orc.probe(a, source)
        if not 0.0 <= level <= LINE_HIGH - LEVEL_MARGIN:
            return "a comparator level outside the bus line's swing"
        if len(tr.channels()) > 1:
            if abs(level - LINE_HIGH / 2) > LEVEL_STEP:
                return "the other line's comparator level moved since the traffic was set"
            # The source's level keeps its volts as its channel's range changes; the other
            # line's keeps its code, so its volts follow its channel's volts a division.
            other = next(n for n in tr.channels() if n != source)
            if not 0.0 <= LINE_HIGH / 2 * orc.Vertical(a, other).tip / LINE_VDIV <= LINE_HIGH - LEVEL_MARGIN:
                return "the other line's comparator level, moved with its channel's range, outside its swing"
        return None

    def bus_in_force(self, s):
        """Bus traffic applied or acquired, or a bus trigger (which the
        channels' signals never meet: a record stopped after it waited is an
        older one): what the model of the channels does not judge."""
        return ("bus" in self.sc.signals or "bus" in self.acq.signals
                or any(a.get("TRIG:MODE") in BUS_TYPES for a in (s, self.acq.s)))

    def bus_judged(self):
        machine_module(self).JUDGED["decoded bus records"] += 1

    # --- rules ----------------------------------------------------------------------------------

    def bus_blocked(self):
        s = self.before
        return (s.get("DISP:TYPE") != "YT" or s.get("MATH:MODE") == "FFT" or orc.on(s, "TIM:INDP")
                or orc.on(s, "PF:ENAB") or orc.on(s, "REC:ENAB") or s.get("TIM:MODE") != "MAIN")

    def bus_sweep(self, tr, how):
        """A sweep begun (`how`): a single one waited for until it ends where
        the traffic meets its condition (a while where the model cannot tell)."""
        TriggerFault = machine_module(self).TriggerFault
        self.sc.write(how)
        self.settle(2)
        self.sc.errors()
        if self.sc.ask(":TRIGger:SWEep?") == "SINGle":
            points = self.trigger_points(tr, self.bus_settings(tr))
            if points and self.lines_unseen(tr, self.sc.snapshot()):
                points = None  # levels or lines the model does not tell the comparator's reading of
            if points and not wait_until(self.sc.stopped):
                raise TriggerFault(f"{how}: the single sweep on {tr.describe()} never ended")
            if points is None:
                wait_until(self.sc.stopped, timeout=UNKNOWN_WAIT)
        self.acq_due = True

    def bus_depth(self, depth, traffic):
        """The depth asked for the traffic's record. A single sweep still armed
        may end at any moment (on the bus line just applied): the depth is then
        refused at STOP, with its error, and changes nothing."""
        ErrorFault = machine_module(self).ErrorFault
        self.sc.write(f":ACQuire:MEMory:DEPTh {depth}")
        self.sc.opc()
        errors = self.sc.unexpected()
        if self.ended_at_stop(errors):
            self.kept_but(self.before, (), f"bus traffic {traffic}: the depth {depth} refused at STOP")
        elif errors:
            raise ErrorFault(f"bus traffic {traffic}: the depth {depth}: {errors}")

    @rule(traffic=st.sampled_from(sorted(TRAFFIC)), cond=st.sampled_from(CONDITIONS),
          sweep=st.sampled_from(["SINGle", "SINGle", "NORMal"]), depth=st.sampled_from(["7K", "7K", "AUTO"]))
    def bus_traffic(self, traffic, cond, sweep, depth="7K"):
        """Bus traffic on CH1 (CH2 keeps its signal), the decode set to its
        framing, the bus trigger on a condition, and a single or normal sweep."""
        ErrorFault = machine_module(self).ErrorFault
        if self.bus_blocked():
            return
        tr = TRAFFIC[traffic]
        # CH1 as the model's other checks see it: a 0 .. 3.3 V line of the burst's period (the bus line drives it).
        line = orc.Signal("square", 1.0 / tr.interval, 1.65, 1.65)
        ch2 = line if tr.kind == "i2c" else self.sc.signals["ch2"]  # SDA drives CH2
        self.sc.set_signals({"ch1": line, "ch2": ch2, "bus": tr})
        before = dict(self.before)
        # The depth is refused while stopped: a sweep from STOP keeps the one in force.
        if not self.stopped:
            self.bus_depth(depth, traffic)
        # Each line's channel at LINE_VDIV at the input with the line centred, DC, upright, and its
        # comparator level (the channel's trigger level, set in an edge trigger) in the middle.
        lines = [":TRIGger:MODE EDGE"]
        for n in reversed(tr.channels()):
            ratio = orc.probe(self.before, n)
            lines += [f":CHANnel{n}:DISPlay ON", f":CHANnel{n}:VERNier OFF",
                      f":CHANnel{n}:SCALe {LINE_VDIV * ratio:g}", f":CHANnel{n}:OFFSet {-LINE_HIGH / 2 * ratio:g}",
                      f":CHANnel{n}:COUPling DC", f":CHANnel{n}:INVert OFF", f":TRIGger:SOURce CHANnel{n}",
                      f":TRIGger:LEVel {LINE_HIGH / 2 * ratio:g}"]
        for command in ([f":TIMebase:SCALe {tr.tdiv:g}", ":TIMebase:OFFSet 0"] + lines
                        + framing_commands(tr) + condition_commands(tr, cond) + [f":TRIGger:SWEep {sweep}"]):
            self.sc.write(command)
            self.sc.opc()
        errors = self.sc.unexpected()
        if errors:
            raise ErrorFault(f"bus traffic {traffic}: {errors}")
        self.bus_sweep(tr, ":RUN")
        self.kept_but(before, ("TRIG:*", "TIM:*", "ACQ:*", "FILT:*", "RUN", "CHAN1:*", "CHAN2:*", "CAN:*", "I2C:*",
                               "MEAS:SOUR", "CURS:SOUR", "DISP:TYPE"), f"bus traffic {traffic}")

    @rule(change=st.sampled_from(CHANGES), then=st.sampled_from(THEN))
    def bus_stopped_change(self, change, then):
        """Stopped on bus traffic, a decode setting or the trigger condition
        changed; then stay stopped, or sweep again."""
        ErrorFault = machine_module(self).ErrorFault
        tr = self.sc.signals.get("bus")
        if tr is None or self.before.get("TRIG:MODE") != tr.mode or self.bus_blocked():
            return
        if not self.stopped:
            self.sc.write(":STOP")
            self.settle(2)
            self.before = self.sc.snapshot()
            self.stopped = self.sc.stopped()
        commands = change_commands(tr, change, self.bus_settings(tr))
        if commands is None:
            return
        before = dict(self.before)
        self.sc.send(commands)
        self.settle(2)
        errors = self.sc.unexpected()
        if errors:
            raise ErrorFault(f"{commands} while stopped: {errors}")
        self.kept_but(before, BUS_MOVES, f"{commands} while stopped")
        if then != "stay":
            self.bus_sweep(tr, then)
            self.kept_but(before, BUS_MOVES + ("RUN", "TRIG:SWE"), f"{commands} while stopped, then {then}")


def machine_module(machine):
    """The explorer's module (its counters and faults), run as a script or imported."""
    return sys.modules[type(machine).__module__]


def count_unjudged(machine, why):
    machine_module(machine).UNJUDGED[why] += 1
