#!/usr/bin/env python3
"""An instrument whose standard output nobody reads goes on working: scopeapp
runs with its output to a pipe this script does not read, and thousands of
refused commands (each logs a line, together far more than the pipe holds)
leave VXI-11 answering and the screen changing. Once the pipe is read again
the lines that found no room are counted in their place.

Usage: python3 test_unread_output.py --build <builddir>
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

try:
    import pyvisa
    from pyvisa_py.protocols import rpc
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import WAIT_LIMIT, Tally, free_port, opc_done, wait_frames, wait_until, write_signals
from test_vxi11 import open_instr

# More log than the pipe (64 KB) and the instrument's own queue hold together
# (each refusal logs two lines, some 70 bytes).
REFUSED = 8000
REFUSED_LINE = b"\x01\n"  # a control byte: refused, and logged, by the SCPI engine
DROPPED = re.compile(r"^log: (\d+) lines dropped$", re.M)


class Unread:
    """scopeapp with its standard output to a pipe read only when asked."""

    def __init__(self, build, root, tmp):
        self.portmap = free_port()
        env = dict(os.environ, SCOPE_VXI11_PMAP_PORT=str(self.portmap), SCOPE_WS_CMD_PORT="0",
                   SCOPE_WS_PIC_PORT="0")
        self.out, into = os.pipe()
        self.errors = open(os.path.join(tmp, "stderr.txt"), "w+")
        self.proc = subprocess.Popen([os.path.join(build, "scopeapp"), "--root", root], stdout=into,
                                     stderr=self.errors, env=env)
        os.close(into)
        self.text = bytearray()
        self.reader = None

    def read_from_now_on(self):
        def pump():
            while chunk := os.read(self.out, 65536):
                self.text += chunk

        self.reader = threading.Thread(target=pump, daemon=True)
        self.reader.start()

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout=WAIT_LIMIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = -1
        self.errors.seek(0)
        print(self.errors.read()[-4000:], end="")
        return rc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tmp = tempfile.mkdtemp(prefix="unread-output-py-")
    root = os.path.join(tmp, "root")
    write_signals(root, "ch1 sine freq=1000 amp=1\nch2 sine freq=1000 amp=1\n")
    inst = Unread(build, root, tmp)
    rpc.PMAP_PORT = inst.portmap
    rm = pyvisa.ResourceManager("@py")
    tally = Tally()

    def session():
        s = open_instr(rm)
        if s.query("*OPC?").strip() != "1":
            s.close()
            return None
        return s

    s = wait_until(session)
    assert s, "VXI-11 never answered"

    def refused_commands_block_nothing():
        for _ in range(REFUSED):
            s.write_raw(REFUSED_LINE)
        opc_done(s)
        s.write(":CHANnel1:PROBe 10X")
        assert s.query(":CHANnel1:PROBe?").strip() == "10X"
        wait_frames(root, 3)

    def dropped_lines_counted():
        inst.read_from_now_on()
        # A line logged once there is room again brings the count with it.
        assert wait_until(lambda: s.write_raw(REFUSED_LINE) and DROPPED.search(inst.text.decode(errors="replace")))
        dropped = int(DROPPED.search(inst.text.decode(errors="replace")).group(1))
        assert dropped > 0, dropped

    try:
        for case in (refused_commands_block_nothing, dropped_lines_counted):
            tally.run(case.__name__, case)
    finally:
        s.close()
        rm.close()
    if inst.reader is None:
        inst.read_from_now_on()
    return tally.finish(inst, "scopeapp", tmp)


if __name__ == "__main__":
    sys.exit(main())
