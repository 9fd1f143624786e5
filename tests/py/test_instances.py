#!/usr/bin/env python3
"""Two instances on one host. A second one told to use the first's portmapper
port says in its ports line that no portmapper lists its channels (the first's
takes no registrations and still tells its own core port only). A root in use
by a running instance is refused with a message, and the lock (flock on the
root's lock file, checked from here) goes with the process that held it.

Usage: python3 test_instances.py --build <builddir>
"""
import argparse
import errno
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

try:
    from pyvisa_py.protocols import rpc, vxi11
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import WAIT_LIMIT, LineProcess, Tally

SERVING = re.compile(r"^scopeapp: serving (.*)")
PMAP = re.compile(r"portmapper 127\.0\.0\.1:(\d+) ")
CORE = re.compile(r", core (\d+),")
LOCK_FILE = "scopeapp.lock"


class Instance(LineProcess):
    """scopeapp on `root` with free ports (the portmapper's unless given)."""

    def __init__(self, build, root, portmap="0"):
        env = dict(os.environ, SCOPE_VXI11_PMAP_PORT=portmap, SCOPE_WS_CMD_PORT="0", SCOPE_WS_PIC_PORT="0")
        super().__init__([os.path.join(build, "scopeapp"), "--root", root], stderr=subprocess.STDOUT, env=env,
                         errors="replace")

    def serving(self):
        """The ports line's text after "serving"."""
        line = self.wait_line(SERVING.search, 2 * WAIT_LIMIT)
        assert line, "no ports line"
        return SERVING.search(line).group(1)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        return self.wait_exit(WAIT_LIMIT)


def root_locked(root):
    """Whether a process holds the root's lock (asked with flock from here)."""
    with open(os.path.join(root, LOCK_FILE), "a") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            assert e.errno in (errno.EWOULDBLOCK, errno.EAGAIN), e
            return True
        fcntl.flock(f, fcntl.LOCK_UN)
        return False


def core_port_told(portmap):
    rpc.PMAP_PORT = portmap
    pmap = rpc.TCPPortMapperClient("127.0.0.1", int(WAIT_LIMIT * 1000))
    try:
        return pmap.get_port((vxi11.DEVICE_CORE_PROG, vxi11.DEVICE_CORE_VERS, rpc.IPPROTO_TCP, 0))
    finally:
        pmap.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    build = os.path.abspath(ap.parse_args().build)
    tmp = tempfile.mkdtemp(prefix="instances-py-")
    first_root, second_root = os.path.join(tmp, "first"), os.path.join(tmp, "second")
    tally = Tally()
    first = Instance(build, first_root)
    first_ports = first.serving()
    portmap = int(PMAP.search(first_ports).group(1))
    first_core = int(CORE.search(first_ports).group(1))

    def same_root_refused():
        assert root_locked(first_root)
        again = Instance(build, first_root)
        refusal = again.wait_line(lambda line: "is in use" in line, 2 * WAIT_LIMIT)
        status = again.wait_exit(WAIT_LIMIT)
        assert refusal == "instrument root %s is in use by another scopeapp (process %d): give this one its own " \
                          "root (--root DIR or $SCOPE_ROOT)" % (os.path.realpath(first_root), first.proc.pid), refusal
        assert status == 1, status
        # The running one goes on serving its root.
        assert root_locked(first_root)
        assert first.alive()

    def another_portmapper_port_said_so():
        second = Instance(build, second_root, str(portmap))
        try:
            ports = second.serving()
            assert "portmapper off (port %d not available)" % portmap in ports, ports
            assert "of the host" not in ports, ports
            # The first's portmapper lists its own channels, not the second's.
            second_core = int(CORE.search(ports).group(1))
            assert core_port_told(portmap) == first_core != second_core
        finally:
            assert second.stop() == 0

    def lock_goes_with_the_process():
        assert first.stop() == 0
        assert not root_locked(first_root)

    for case in (same_root_refused, another_portmapper_port_said_so, lock_goes_with_the_process):
        tally.run(case.__name__, case)
    if first.alive():
        first.stop()
    shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed, %d skipped" % (tally.passed, tally.failed, tally.skipped))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
