#!/usr/bin/env python3
"""Benchmark (not a test): what web pictures cost, for one build or for two
side by side (--before: each round runs the other build right before this one).

For each build, on a fresh root at the start-up defaults: the main thread's
CPU (utime + stime of the thread whose id is the process's) with no client,
then with one client taking --rate pictures a second (paced, each asked once
the last arrived), then the pictures a second one client gets asking back to
back. The machine's load average is printed with each figure.

Usage: python3 bench_web_pictures.py --build <builddir> [--before <builddir>]
                                     [--seconds 10] [--rounds 3] [--rate 60]
"""
import argparse
import asyncio
import os
import statistics
import sys
import tempfile
import time

try:
    import websockets
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-websockets")

from scope_support import free_port, wait_frames
from test_vxi11 import Instrument
from test_web_control import wait_listening

SETTLE_FRAMES = 100  # shown before measuring: start-up's work done
NOMINAL_FPS = 25  # the alone window counts frames: `seconds` of them at this rate


def thread_cpu(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


async def take(port, seconds, rate):
    """Pictures received in `seconds`, at most `rate` a second (None: back to back)."""
    async with websockets.connect("ws://127.0.0.1:%d" % port, max_size=None) as ws:
        start, n = time.monotonic(), 0
        while time.monotonic() - start < seconds:
            await ws.send("p")
            await ws.recv()
            n += 1
            if rate:
                delay = start + n / rate - time.monotonic()
                if delay > 0:
                    await asyncio.sleep(delay)
        return n / (time.monotonic() - start)


def measure(build, seconds, rate):
    root = os.path.join(tempfile.mkdtemp(prefix="web-pictures-"), "root")
    pic = free_port()
    os.environ["SCOPE_WS_PIC_PORT"] = str(pic)
    os.environ["SCOPE_WS_CMD_PORT"] = str(free_port())
    inst = Instrument(build, root, False)
    try:
        wait_listening(pic)
        wait_frames(root, SETTLE_FRAMES)
        pid = inst.proc.pid
        out = {}
        inst.drain()
        c0, t0 = thread_cpu(pid, pid), time.monotonic()
        wait_frames(root, int(seconds * NOMINAL_FPS))
        out["alone"] = 100.0 * (thread_cpu(pid, pid) - c0) / (time.monotonic() - t0)
        inst.drain()
        c0, t0 = thread_cpu(pid, pid), time.monotonic()
        out["rate"] = asyncio.run(take(pic, seconds, rate))
        out["watched"] = 100.0 * (thread_cpu(pid, pid) - c0) / (time.monotonic() - t0)
        inst.drain()
        out["back"] = asyncio.run(take(pic, seconds, None))
        out["load"] = os.getloadavg()[0]
        return out
    finally:
        inst.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--before")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--rate", type=float, default=60)
    args = ap.parse_args()
    builds = ([("before", os.path.abspath(args.before))] if args.before else []) + [
        ("after" if args.before else "build", os.path.abspath(args.build))]
    runs = {label: [] for label, _ in builds}
    for r in range(args.rounds):
        order = builds if r % 2 == 0 else builds[::-1]  # the order swapped each round
        for label, build in order:
            m = measure(build, args.seconds, args.rate)
            runs[label].append(m)
            print(f"{label:6s} main thread {m['alone']:5.1f} % alone, {m['watched']:5.1f} % watched "
                  f"({m['rate']:4.1f} pictures/s, {m['watched'] / m['alone']:.2f}x); back to back "
                  f"{m['back']:5.1f} pictures/s; load {m['load']:4.1f}", flush=True)
    print("medians:")
    for label, _ in builds:
        med = {k: statistics.median(m[k] for m in runs[label]) for k in ("alone", "watched", "back")}
        ratio = statistics.median(m["watched"] / m["alone"] for m in runs[label])
        print(f"{label:6s} main thread {med['alone']:5.1f} % alone, {med['watched']:5.1f} % watched "
              f"({ratio:.2f}x); back to back {med['back']:5.1f} pictures/s", flush=True)
    if args.before:
        b = statistics.median(m["back"] for m in runs["before"])
        a = statistics.median(m["back"] for m in runs["after"])
        print(f"back to back, after / before: {a / b:.2f}x", flush=True)


if __name__ == "__main__":
    sys.exit(main())
