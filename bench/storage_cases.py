#!/usr/bin/env python3
"""Large sheets where they lie: the tool on a 256 MiB 8-bit sheet on the
storage a user meets, beside the buffered yardstick (kestrova_buffered_pass:
read, mirror with the tool's kernel, write back, through a small buffer used
again and again) and the mapping limit (kestrova_limit_pass). As root: it
mounts what it measures on, under a scratch directory, and unmounts it.

  tmpfs       an ordinary tmpfs
  tmpfs-huge  a tmpfs with huge=within_size, where 2 MiB pages back files:
              each copy is made at its full size first and then written in
              2 MiB writes, which lays it in huge pages (a plain copy would
              leave it in 4 KiB ones), and the case stops unless
              ShmemHugePages in /proc/meminfo grew by the sheet's size
  ext4-cold   ext4 on a loop file, each run after the page cache was
              dropped and the sheet read once (cat), as after a copy in

On the tmpfs cases each program runs on a fresh copy of the sheet (copied
just before, not timed) and then on the same file again. The programs run
in paired turns, the order reversed every other turn; printed are the
medians and each one's time over the buffered yardstick's, and with
--before, the tool's time over that build's (the median of the per-turn
ratios).

  storage_cases.py --tool build/kestrova --buffered build/bench/kestrova_buffered_pass \\
      --limit build/bench/kestrova_limit_pass [--before OLD/kestrova] [--turns 11]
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

BITS, WIDTH, HEIGHT, TILE = 8, 16384, 16384, 16


def write_sheet(path):
    noise = os.urandom(1 << 20)
    with open(path, "wb") as out:
        out.write(bitmaps.headers(BITS, WIDTH, HEIGHT))
        left = bitmaps.row_stride(BITS, WIDTH) * HEIGHT
        while left:
            chunk = noise[: min(left, len(noise))]
            out.write(chunk)
            left -= len(chunk)


def shmem_huge_bytes():
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("ShmemHugePages:"):
                return int(line.split()[1]) * 1024
    return 0


def copy_into_huge_pages(master, sheet):
    """Copies the sheet so that it lies in 2 MiB pages, and checks it does."""
    size = os.path.getsize(master)
    before = shmem_huge_bytes()
    with open(sheet, "wb") as out:
        out.truncate(size)
    with open(master, "rb") as source, open(sheet, "r+b", buffering=0) as out:
        while True:
            chunk = source.read(2 << 20)
            if not chunk:
                break
            out.write(chunk)
    grown = shmem_huge_bytes() - before
    if grown < size // (2 << 20) * (2 << 20):
        sys.exit(f"the sheet lies in huge pages for {grown} of its {size} bytes only")


def run(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def commands(args, sheet):
    found = {
        "tool": [args.tool, sheet, str(TILE)],
        "buffered": [args.buffered, str(TILE), sheet],
        "limit": [args.limit, sheet],
    }
    if args.before:
        found["before"] = [args.before, sheet, str(TILE)]
    return found


def measure(args, label, directory, master, prepare, copy=shutil.copyfile):
    """Paired turns on the case's file; prepare(program, sheet) readies it."""
    sheet = os.path.join(directory, "sheet.bmp")
    if os.path.exists(sheet):
        os.unlink(sheet)
    copy(master, sheet)
    programs = commands(args, sheet)
    order = list(programs)
    times = {which: [] for which in order}
    for turn in range(args.turns):
        for which in order if turn % 2 == 0 else order[::-1]:
            prepare(sheet)
            times[which].append(run(programs[which]))
    median = {which: statistics.median(values) for which, values in times.items()}
    print(f"== {label} (kernel {os.uname().release})")
    for which in order:
        print(f"  {which:9} {median[which]:.4f} s   {median[which] / median['buffered']:.2f} x buffered")
    if args.before:
        pairs = statistics.median(a / b for a, b in zip(times["tool"], times["before"]))
        print(f"  tool / before: {median['tool'] / median['before']:.3f} (per turn: {pairs:.3f})")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--buffered", required=True)
    parser.add_argument("--limit", required=True)
    parser.add_argument("--before")
    parser.add_argument("--turns", type=int, default=11)
    parser.add_argument("--cases", default="tmpfs,tmpfs-huge,ext4-cold")
    args = parser.parse_args()
    for name in ("tool", "buffered", "limit", "before"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if os.geteuid() != 0:
        sys.exit("storage_cases.py mounts what it measures on: run it as root")
    scratch = tempfile.mkdtemp(prefix="kestrova-storage-", dir="/var/tmp")
    master = os.path.join(scratch, "master.bmp")
    write_sheet(master)
    try:
        for case in args.cases.split(","):
            mount = os.path.join(scratch, case)
            os.mkdir(mount)
            if case.startswith("tmpfs"):
                options = "size=1g" + (",huge=within_size" if case == "tmpfs-huge" else "")
                subprocess.run(["mount", "-t", "tmpfs", "-o", options, "kestrova-bench", mount],
                               check=True)

                copy = copy_into_huge_pages if case == "tmpfs-huge" else shutil.copyfile

                def fresh(sheet):
                    os.unlink(sheet)
                    copy(master, sheet)
                try:
                    measure(args, f"{case}, a fresh copy", mount, master, fresh, copy)
                    measure(args, f"{case}, the same file again", mount, master,
                            lambda sheet: None, copy)
                finally:
                    subprocess.run(["umount", mount], check=True)
            elif case == "ext4-cold":
                image = os.path.join(scratch, "ext4.img")
                with open(image, "wb") as out:
                    out.truncate(1 << 30)
                subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
                subprocess.run(["mount", "-o", "loop", image, mount], check=True)

                def cold(sheet):
                    drop_caches()
                    with open(sheet, "rb") as read:
                        while read.read(1 << 22):
                            pass
                try:
                    measure(args, "ext4, after a cold read", mount, master, cold)
                finally:
                    subprocess.run(["umount", mount], check=True)
            else:
                sys.exit(f"unknown case {case}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
