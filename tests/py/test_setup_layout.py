#!/usr/bin/env python3
"""Setup files as a user's script sees them over VXI-11 (pyvisa with the
pyvisa-py backend):

- the bytes of SYSTem:SETup? and of a FILE:SAVE file, read block by block
  here: the module blocks in the instrument's setup order, each its label,
  CR LF, its body and CR LF; the run state's body is the 17,456-byte image
  and comes twice, the same both times (its module is visited twice); every
  other body is whole menu pages of 40 bytes;
- a setup recalled and taken again is the same bytes;
- STORage:SAVE on the setup page, sent again, saves under the next free
  name and leaves the first file as it was.

Usage: python3 test_setup_layout.py --build <builddir>
"""
import os
import sys

from scope_support import wait_until
from test_setup_recall import Link
from test_vxi11 import run_cases

SIGNAL = "ch1 sine freq=1000 amp=1\n"
# The bus trigger patterns follow the trigger's menu in a block of their own.
ORDER = ["TASK-CH1", "TASK-CH2", "TASK-SYSTEM", "TASK-MATH", "TASK-MEASURE", "TASK-CURSOR", "TASK-UTILITY",
         "TASK-TRIGGER", "TASK-BUS-PATTERN", "TASK-ACQUIRE", "TASK-DISPLAY", "TASK-HORI", "TASK-SYSTEM"]
RUN_STATE_BYTES = 17456
PAGE_BYTES = 40
CRLF = b"\r\n"


def blocks(data, menu_pages):
    """(label, body) of each block, read in turn from the start: a body runs
    to the CR LF that the next label (or the end) follows. `menu_pages` maps
    a label to its body's length."""
    found, at = [], 0
    while at < len(data):
        end = data.index(CRLF, at)
        label = data[at:end].decode("ascii")
        size = RUN_STATE_BYTES if label == "TASK-SYSTEM" else menu_pages(label, data, end + 2)
        body = data[end + 2:end + 2 + size]
        assert len(body) == size, (label, len(body), size)
        assert data[end + 2 + size:end + 4 + size] == CRLF, f"{label}'s body is not followed by CR LF"
        found.append((label, body))
        at = end + 4 + size
    return found


def body_length(label, data, start):
    """A menu block's body: whole pages up to the CR LF before the next label."""
    nexts = [data.find(CRLF + name.encode() + CRLF, start) for name in set(ORDER)]
    nexts = [n for n in nexts if n >= 0]
    end = min(nexts) if nexts else len(data) - 2
    return end - start


def check_layout(data, source):
    found = blocks(data, body_length)
    labels = [label for label, _ in found]
    assert labels == ORDER, f"{source}: {labels}"
    for label, body in found:
        if label not in ("TASK-SYSTEM", "TASK-MATH", "TASK-MEASURE", "TASK-BUS-PATTERN"):  # not menu pages alone
            assert len(body) > 0 and len(body) % PAGE_BYTES == 0, (source, label, len(body))
    images = [body for label, body in found if label == "TASK-SYSTEM"]
    assert images[0] == images[1], f"{source}: the two run-state images differ"


def settings_differing(a, b):
    """The labels of the module blocks whose settings differ (the run state
    also holds live counters, so it is left out)."""
    return [label for (label, x), (_, y) in zip(blocks(a, body_length), blocks(b, body_length))
            if label != "TASK-SYSTEM" and x != y]


def setup_bytes_follow_the_layout(rm, root):
    """SYSTem:SETup? and the file FILE:SAVE writes hold the blocks in setup
    order, the run state twice; recalled (the block uploaded, the file
    loaded) and taken again, every module's block is the same bytes, the
    recorder's end frame among them (set before a slower time base left it
    above what the new depth holds)."""
    link = Link(rm)
    try:
        link.reset()
        for line in ("RECord:FRAMes 100", "CHANnel1:SCALe 0.5", "TIMebase:SCALe 2e-4"):
            link.set(line)
        data = link.setup_block()
        check_layout(data, "SYSTem:SETup?")
        link.save_file(root, "LAYOUT.dat")
        with open(os.path.join(root, "Data", "Storage", "Set", "LAYOUT.dat"), "rb") as f:
            check_layout(f.read(), "LAYOUT.dat")
        link.reset()
        link.upload(data)
        differ = settings_differing(data, link.setup_block())
        assert not differ, f"taken again after the block's recall, these blocks differ: {differ}"
        link.reset()
        link.recall("the file", "LAYOUT.dat", None)
        assert wait_until(lambda: link.ask("CHANnel1:SCALe?").startswith("5.0")), "the file was not loaded"
        link.idle()
        differ = settings_differing(data, link.setup_block())
        assert not differ, f"taken again after the file's recall, these blocks differ: {differ}"
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


def storage_save_again_takes_the_next_name(rm, root):
    """STORage:SAVE twice on the setup page: two files, the second under the
    next free name, the first untouched; no error."""
    link = Link(rm)
    folder = os.path.join(root, "Data", "Storage", "Set")
    try:
        link.reset()
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        link.set("STORage:TYPE SETUP")
        link.set("STORage:SAVE")
        assert wait_until(lambda: len(set(os.listdir(folder)) - before) == 1), "nothing saved"
        first = (set(os.listdir(folder)) - before).pop()
        with open(os.path.join(folder, first), "rb") as f:
            kept = f.read()
        link.set("CHANnel1:SCALe 2")
        link.set("STORage:SAVE")
        assert wait_until(lambda: len(set(os.listdir(folder)) - before) == 2), "the second save did nothing"
        second = (set(os.listdir(folder)) - before - {first}).pop()
        stem = first[:-len(".dat")].rstrip("0123456789")
        number = int(first[len(stem):-len(".dat")])
        assert second == f"{stem}{number + 1:03d}.dat", (first, second)
        with open(os.path.join(folder, first), "rb") as f:
            assert f.read() == kept, f"{first} was written again"
        assert link.drain_errors() == []
    finally:
        link.reset()
        link.close()


if __name__ == "__main__":
    sys.exit(run_cases("setup-layout-py-", SIGNAL, [setup_bytes_follow_the_layout,
                                                     storage_save_again_takes_the_next_name],
                       call=lambda case, rm, root, inst: case(rm, root)))
