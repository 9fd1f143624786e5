#!/usr/bin/env python3
"""Benchmark (not a test): the CPU the running scopeapp takes in each of a few
modes, and the frames a second it shows, for one build or for two side by
side (--before: each mode runs on the other build right before this one).

Modes: the start-up defaults; roll (100 ms/div); zoom; 500 ms persistence,
with grading too; high resolution at 200 us/div with a 7K record (400 ADC
values a sample); the FFT of CH1 at 1M points; both channels; stopped; X-Y;
math; an RS232 bus decode; time cursors; the panel of all measurements.
With --client RATE a web client takes RATE pictures a second (paced, each
asked once the last arrived) through every measured interval.
Each mode starts scopeapp on a fresh root, sets the mode over VXI-11, closes
the link, lets it settle, then takes the process's user + system time
(/proc/<pid>/stat) and the frames the simulated LCD was sent (the count in
root/dev/frames, where the build keeps one) over fixed intervals. The
machine's load average is printed with each figure: on a shared machine the
figures are only as steady as the load.

Usage: python3 bench_cpu_modes.py --build <builddir> [--before [LABEL=]<builddir> ...]
                                  [--seconds 20] [--repeats 3] [--modes defaults,roll,hres,fft1m]
                                  [--client 60]
"""
import argparse
import asyncio
import os
import statistics
import struct
import sys
import tempfile
import threading
import time

try:
    import pyvisa
    import websockets
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py and python3-websockets")

from scope_support import free_port
from test_vxi11 import Instrument, open_instr
from test_web_control import wait_listening

SETTLE_S = 5
MODES = {
    "defaults": [],
    "roll": [":TIMebase:SCALe 0.1"],
    "zoom": [":TIMebase:MODE WINDow"],
    "persist": [":DISPlay:GRAD:TIME 500MS"],
    "hres": [":ACQuire:TYPE HRESolution", ":ACQuire:MEMory:DEPTh 7K", ":TIMebase:SCALe 2e-4"],
    "fft1m": ["FUNC:MATH:MODE FFT", "math on", "FUNC:SOUR1 CHAN1", "FUNC:FFT:POIN 1M"],
    "both": [":CHANnel2:DISPlay ON"],
    "stopped": [":STOP"],
    "grading": [":DISPlay:GRAD:TIME 500MS", ":DISPlay:COLOR ON"],
    "xy": [":CHANnel2:DISPlay ON", ":DISPlay:TYPE XY12"],
    "math": [":FUNCtion:MATH:MODE MATH", "math on"],
    "bus": ["SBUS:MODE RS232", "SBUS:RS232:BAUDrate 9600"],
    "cursors": [":CURSor:TYPE TIME"],
    "measure": [":MEASure:ALL ON"],
}


def cpu_seconds(pid, tid=None):
    with open(f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def frames(root):
    """The frames shown so far; None when the build keeps no count."""
    try:
        with open(os.path.join(root, "dev", "frames"), "rb") as f:
            data = f.read(8)
        return struct.unpack("=Q", data)[0] if len(data) == 8 else None
    except OSError:
        return None


def set_mode(rm, lines):
    s = open_instr(rm, 20000)
    try:
        for line in lines:
            if line == "math on":
                if s.query("KEY:MATH:LED?").strip() != "1":
                    s.write("KEY:MATH")  # the math key, handled on the main loop
                deadline = time.monotonic() + 20
                while s.query("KEY:MATH:LED?").strip() != "1" and time.monotonic() < deadline:
                    time.sleep(0.1)
            else:
                s.write(line)
        s.query("*OPC?")
    finally:
        s.close()


class Client:
    """A web client taking `rate` pictures a second from `port` until stopped."""

    def __init__(self, port, rate):
        self.port, self.rate, self.taken = port, rate, 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=lambda: asyncio.run(self.take()), daemon=True)
        self.thread.start()

    async def take(self):
        async with websockets.connect("ws://127.0.0.1:%d" % self.port, max_size=None) as ws:
            start = time.monotonic()
            while not self.stopping.is_set():
                await ws.send("p")
                await ws.recv()
                self.taken += 1
                delay = start + self.taken / self.rate - time.monotonic()
                if delay > 0:
                    await asyncio.sleep(delay)

    def stop(self):
        self.stopping.set()
        self.thread.join()


def run_mode(build, mode, seconds, repeats, client_rate=None):
    """[(cpu % of a core, frames/s or None, load average, main thread's cpu %,
    pictures/s or None)] per interval."""
    root = os.path.join(tempfile.mkdtemp(prefix="cpu-modes-"), "root")
    pic = free_port()
    os.environ["SCOPE_WS_PIC_PORT"] = str(pic)
    os.environ["SCOPE_WS_CMD_PORT"] = str(free_port())
    inst = Instrument(build, root, False)
    rpc.PMAP_PORT = inst.portmap
    rm = pyvisa.ResourceManager("@py")
    out = []
    try:
        set_mode(rm, MODES[mode])
        time.sleep(SETTLE_S)
        pid = inst.proc.pid
        client = None
        if client_rate:
            wait_listening(pic)
            client = Client(pic, client_rate)
        try:
            for _ in range(repeats):
                inst.drain()
                taken = client.taken if client else 0
                c0, m0, f0, t0 = cpu_seconds(pid), cpu_seconds(pid, pid), frames(root), time.monotonic()
                time.sleep(seconds)
                c1, m1, f1, t1 = cpu_seconds(pid), cpu_seconds(pid, pid), frames(root), time.monotonic()
                rate = None if f0 is None or f1 is None else (f1 - f0) / (t1 - t0)
                pictures = (client.taken - taken) / (t1 - t0) if client else None
                out.append((100.0 * (c1 - c0) / (t1 - t0), rate, os.getloadavg()[0],
                            100.0 * (m1 - m0) / (t1 - t0), pictures))
        finally:
            if client:
                client.stop()
    finally:
        rm.close()
        inst.stop()
    return out


def show(label, mode, runs):
    cpu = [r[0] for r in runs]
    fps = [r[1] for r in runs if r[1] is not None]
    load = [r[2] for r in runs]
    main_thread = statistics.median(r[3] for r in runs)
    pictures = [r[4] for r in runs if r[4] is not None]
    fps_text = f"{statistics.median(fps):6.1f} frames/s" if fps else "     - frames/s"
    pic_text = f", {statistics.median(pictures):5.1f} pictures/s" if pictures else ""
    print(f"{mode:9s} {label:7s} CPU {statistics.median(cpu):6.1f} % of a core "
          f"(min {min(cpu):5.1f}, max {max(cpu):5.1f}; main thread {main_thread:5.1f}), {fps_text}{pic_text}, "
          f"load {min(load):4.1f}-{max(load):4.1f}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--before", action="append", default=[],
                    help="another build ([LABEL=]DIR), measured right before --build in each mode; "
                         "may be given more than once")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--modes", default=",".join(MODES))
    ap.add_argument("--rounds", type=int, default=1,
                    help="times the modes are gone through in turn; the summary takes every round")
    ap.add_argument("--client", type=float, default=None, metavar="RATE",
                    help="a web client takes RATE pictures a second while each mode is measured")
    args = ap.parse_args()
    print(f"{os.cpu_count()} cores; {args.repeats} intervals of {args.seconds:.0f} s per mode, "
          f"{SETTLE_S} s after the mode is set; median CPU (utime + stime) and frames a second", flush=True)
    builds = []
    for i, spec in enumerate(args.before):
        label, _, path = spec.rpartition("=")
        builds.append((label or ("before" if len(args.before) == 1 else f"before{i + 1}"), os.path.abspath(path)))
    builds.append(("after" if args.before else "", os.path.abspath(args.build)))
    modes = args.modes.split(",")
    runs = {}
    for _ in range(args.rounds):
        for mode in modes:
            for label, build in builds:
                got = run_mode(build, mode, args.seconds, args.repeats, args.client)
                show(label, mode, got)
                runs.setdefault((mode, label), []).extend(got)
    if args.rounds > 1:
        print("summary over every round:")
        for mode in modes:
            for label, _ in builds:
                show(label, mode, runs[(mode, label)])
    def median_cpu(mode, label):
        return statistics.median(r[0] for r in runs[(mode, label)])

    for label, _ in builds[:-1]:
        ratios = ", ".join(f"{m} {median_cpu(m, 'after') / median_cpu(m, label):.2f}x" for m in modes)
        print(f"after to {label}: {ratios}", flush=True)
    if "defaults" in modes:
        for label, _ in builds:
            base = statistics.median(r[0] for r in runs[("defaults", label)])
            ratios = ", ".join(f"{m} {statistics.median(r[0] for r in runs[(m, label)]) / base:.2f}x"
                               for m in modes if m != "defaults")
            print(f"{label or 'build'}: to the defaults: {ratios}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
