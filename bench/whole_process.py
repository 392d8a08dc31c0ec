#!/usr/bin/env python3
"""Whole-process timings of the tool against the least work its job can cost.

Makes, in a scratch directory, a 256 MiB 8-bit and a 256 MiB 4-bit bitmap, a
256 MiB 8-bit bitmap with padded rows (16,386 pixels wide, rows of 16,388
bytes, mirrored in tiles of 6), a 64 MiB 8-bit bitmap and a directory of
10,000 bitmaps of 16 KiB, and times, in paired runs (the order alternating),
the tool and the reference program (kestrova_limit_pass: map, invert every
pixel byte once, release, one line per file). Then, on the 64 MiB bitmap and
on the directory, the job done as a user of Pillow (python3-pil: one strip
per tile column cropped, mirrored and pasted back, then saved) or of numpy
(python3-numpy: the rows mapped in place and each tile's columns reversed)
would do it, where Debian's packages for them are installed; a peer works
through the directory in one process. Prints the median of each and the
ratios, with the targets beside them.

  whole_process.py --tool build/kestrova --limit build/bench/kestrova_limit_pass
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import bitmaps  # noqa: E402  (found through the path above)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paging import describe, page_fault_micros  # noqa: E402  (beside this file)

TILE = 16

# (name, bits, width, height, tile width): pixel bytes 256 MiB, 256 MiB,
# 256 MiB in padded rows (the tool goes row by row there) and 64 MiB.
LARGE_FILES = [
    ("large-8bit.bmp", 8, 16384, 16384, TILE),
    ("large-4bit.bmp", 4, 32768, 16384, TILE),
    ("padded-8bit.bmp", 8, 16386, 16380, 6),
    ("medium-8bit.bmp", 8, 8192, 8192, TILE),
]
DIRECTORY = "many"
DIRECTORY_FILES = 10000
SMALL = (8, 128, 128)  # 16 KiB of pixels each

TARGETS = {
    "large-8bit.bmp": 1.15,
    "large-4bit.bmp": 1.15,
    "padded-8bit.bmp": 1.15,
    DIRECTORY: 1.3,
}


def write_bitmap(path, bits, width, height, noise):
    pixels = bitmaps.row_stride(bits, width) * height
    with open(path, "wb") as out:
        out.write(bitmaps.headers(bits, width, height))
        while pixels:
            chunk = noise[: min(pixels, len(noise))]
            out.write(chunk)
            pixels -= len(chunk)


def make_files(scratch):
    noise = os.urandom(1 << 20)
    for name, bits, width, height, _ in LARGE_FILES:
        write_bitmap(os.path.join(scratch, name), bits, width, height, noise)
    directory = os.path.join(scratch, DIRECTORY)
    os.mkdir(directory)
    bits, width, height = SMALL
    for i in range(DIRECTORY_FILES):
        start = (i * 4099) % (len(noise) - 16384)
        write_bitmap(os.path.join(directory, "tile%05d.bmp" % i), bits, width, height,
                     noise[start:start + 16384])
    # Let the fresh files reach the disk, so that writeback of them does not
    # fall into the timings.
    os.sync()
    time.sleep(2)


def run(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def paired(tool, limit, cwd, runs):
    """Median seconds of each, and the median of the per-pair ratios."""
    run(tool, cwd)
    run(limit, cwd)  # warm: the files are page-cached from here on
    tool_times, limit_times, ratios = [], [], []
    for i in range(runs):
        if i % 2 == 0:
            t, l = run(tool, cwd), run(limit, cwd)
        else:
            l, t = run(limit, cwd), run(tool, cwd)
        tool_times.append(t)
        limit_times.append(l)
        ratios.append(t / l)
    return statistics.median(tool_times), statistics.median(limit_times), statistics.median(ratios)


# The same job as a user of these libraries would write it: every argument
# a file, or a directory whose files are all done in the one process.
PEER_FILES = r"""
import os, sys
def files(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for name in sorted(os.listdir(argument)):
                yield os.path.join(argument, name)
        else:
            yield argument
"""

# Pillow: one full-height strip per tile column, mirrored and pasted back.
PILLOW_SCRIPT = PEER_FILES + r"""
from PIL import Image
tile = int(sys.argv[1])
for path in files(sys.argv[2:]):
    image = Image.open(path)
    image.load()
    for left in range(0, image.width, tile):
        box = (left, 0, left + tile, image.height)
        image.paste(image.crop(box).transpose(Image.Transpose.FLIP_LEFT_RIGHT), box)
    image.save(path)
"""

# numpy: the file's rows mapped in place, each tile's columns reversed (8-bit).
NUMPY_SCRIPT = PEER_FILES + r"""
import struct
import numpy
tile = int(sys.argv[1])
for path in files(sys.argv[2:]):
    with open(path, "rb") as file:
        head = file.read(54)
    offset, = struct.unpack_from("<I", head, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", head, 18)
    stride = (width * bits + 31) // 32 * 4
    rows = numpy.memmap(path, dtype=numpy.uint8, mode="r+", offset=offset,
                        shape=(abs(height), stride))
    tiles = rows[:, :width].reshape(abs(height), width // tile, tile)
    tiles[...] = tiles[..., ::-1]
    rows.flush()
    del rows
"""

PEERS = [("Pillow", "PIL", PILLOW_SCRIPT), ("numpy", "numpy", NUMPY_SCRIPT)]


def python_with(module):
    """A Python that has the module: this one, or Debian's."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import " + module], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def time_peers(scratch, runs, medians):
    """Each peer on the 64 MiB sheet and on the directory of small files,
    against the tool's medians on the same."""
    print("%-22s %10s %10s %12s" % ("peer", "peer s", "tool s", "peer/tool"))
    for label, module, script in PEERS:
        python = python_with(module)
        if python is None:
            print("%s is not installed (Debian: python3-%s): its way is not timed."
                  % (label, "pil" if module == "PIL" else module))
            continue
        for name, what in (("medium-8bit.bmp", "64 MiB"), (DIRECTORY, "10,000 x 16 KiB")):
            times = [run([python, "-c", script, str(TILE), name], scratch) for _ in range(runs)]
            peer = statistics.median(times)
            print("%-22s %10.4f %10.4f %12.1f"
                  % ("%s, %s" % (label, what), peer, medians[name], peer / medians[name]),
                  flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--limit", required=True)
    parser.add_argument("--runs", type=int, default=11, help="paired runs per case (default 11)")
    parser.add_argument("--peer-runs", type=int, default=3,
                        help="runs of each peer per case (default 3)")
    parser.add_argument("--scratch", help="directory for the files (default: a new one in /var/tmp)")
    parser.add_argument("--check", action="store_true", help="exit with 1 when a target is missed")
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    limit = os.path.abspath(options.limit)

    scratch = options.scratch or tempfile.mkdtemp(prefix="kestrova-bench-", dir="/var/tmp")
    os.makedirs(scratch, exist_ok=True)
    missed = []
    try:
        print("making the files in %s ..." % scratch, flush=True)
        make_files(scratch)
        print()
        print("kernel %s; %s" % (os.uname().release, describe(page_fault_micros(scratch))))
        print("%-22s %10s %10s %12s %8s" % ("case", "tool s", "limit s", "tool/limit", "target"))
        medians = {}
        for name, tile in [(f[0], f[4]) for f in LARGE_FILES] + [(DIRECTORY, TILE)]:
            if name == DIRECTORY:
                tool_command = [tool, DIRECTORY + "/*.bmp", str(tile)]
                limit_command = [limit, DIRECTORY]
                label = "10,000 x 16 KiB"
            else:
                tool_command = [tool, name, str(tile)]
                limit_command = [limit, name]
                label = name
            t, l, ratio = paired(tool_command, limit_command, scratch, options.runs)
            medians[name] = t
            target = TARGETS.get(name)
            verdict = ""
            if target is not None:
                verdict = "<= %.2f%s" % (target, "" if ratio <= target else " MISSED")
                if ratio > target:
                    missed.append(name)
            print("%-22s %10.4f %10.4f %12.3f %8s" % (label, t, l, ratio, verdict), flush=True)

        print()
        time_peers(scratch, options.peer_runs, medians)
    finally:
        if not options.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    if missed:
        print("\nmissed: " + ", ".join(missed))
    return 1 if missed and options.check else 0


if __name__ == "__main__":
    sys.exit(main())
