#!/usr/bin/env python3
"""What a change costs: two builds of the tool, and the limit, on one set of files.

Makes the case's files in a scratch directory under /var/tmp (kept for the
next run): by default 10,000 8-bit sheets of 16 KiB (128 x 128 pixels);
--case mib: 1,000 sheets of 1 MiB; padded: one 256 MiB 8-bit sheet of
16,386-pixel rows (padded, tiles of 6); fourbit: one 256 MiB 4-bit sheet;
tiny: 1,000,000 sheets of 16 x 16 pixels (1,334 bytes).
It page-caches them, then runs
BEFORE, AFTER and the two yardsticks in turns, the order reversed every
other turn, and prints the medians, each tool's ratio to each yardstick, and
AFTER's time over BEFORE's (the median of the per-turn ratios too). The
yardsticks: the mapping limit (kestrova_limit_pass: map, fault in, mirror,
unmap) and the per-file buffered pass (kestrova_buffered_pass: open, read
whole, mirror, write the rows back, close, a progress line). The files are
mirrored back and forth; that costs all alike.

    compare_tools.py --before OLD/kestrova --after build/kestrova \\
        --limit build/bench/kestrova_limit_pass \\
        --buffered build/bench/kestrova_buffered_pass [--turns 15]

What a dry run costs beside a real run, with the same build as both:

    compare_tools.py --before build/kestrova --after build/kestrova \\
        --after-option=--dry-run --limit build/bench/kestrova_limit_pass
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import bitmaps  # noqa: E402  (found through the path above)
from paging import describe, page_fault_micros  # noqa: E402  (beside this file)

# case: (files, bits, width, height, tile width)
CASES = {
    "small": (10000, 8, 128, 128, 16),
    "mib": (1000, 8, 1024, 1024, 16),
    "padded": (1, 8, 16386, 16380, 6),
    "fourbit": (1, 4, 32768, 16384, 16),
    "tiny": (1000000, 8, 16, 16, 16),
}

# The yardsticks take their files as arguments: a million names are given
# this many at a time, one process after another (a few milliseconds more
# for a run of seconds).
NAMES_A_PROCESS = 50000


def make_files(directory, case):
    files, bits, width, height, _ = CASES[case]
    os.makedirs(directory, exist_ok=True)
    names = sorted(n for n in os.listdir(directory) if n.endswith(".bmp"))
    if len(names) >= files:
        return names[:files]
    stride = bitmaps.row_stride(bits, width)
    row = bytes(i * 7 % 256 for i in range(stride))
    names = []
    for i in range(files):
        name = f"s{i:05}.bmp"
        with open(os.path.join(directory, name), "wb") as out:
            out.write(bitmaps.headers(bits, width, height))
            for _ in range(height):
                out.write(row)
        names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--limit", required=True)
    parser.add_argument("--buffered", required=True)
    parser.add_argument("--turns", type=int, default=15)
    parser.add_argument("--after-option", action="append", default=[],
                        help="an option AFTER is run with, before its two parameters")
    parser.add_argument("--case", choices=sorted(CASES), default="small")
    parser.add_argument("--scratch", default=None,
                        help="default: /var/tmp/kestrova-compare, or -CASE beside it")
    args = parser.parse_args()
    if args.scratch is None:
        args.scratch = "/var/tmp/kestrova-compare" + ("" if args.case == "small" else "-" + args.case)
    names = make_files(args.scratch, args.case)
    width = str(CASES[args.case][4])
    batches = [names[at:at + NAMES_A_PROCESS] for at in range(0, len(names), NAMES_A_PROCESS)]
    commands = {
        "before": [[os.path.abspath(args.before), "*.bmp", width]],
        "after": [[os.path.abspath(args.after)] + args.after_option + ["*.bmp", width]],
        "limit": [[os.path.abspath(args.limit)] + batch for batch in batches],
        "buffered": [[os.path.abspath(args.buffered), width] + batch for batch in batches],
    }

    def run(which):
        start = time.perf_counter()
        for command in commands[which]:
            subprocess.run(command, cwd=args.scratch, stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start

    # Each program must change the sheets it is timed on, and a second run give them back: a
    # program that refused them all would be timed doing nothing.
    probe = os.path.join(args.scratch, names[0])
    for which in commands:  # page-cache the files and the programs, and check them
        with open(probe, "rb") as f:
            before = f.read()
        run(which)
        with open(probe, "rb") as f:
            changed = f.read() != before
        run(which)
        with open(probe, "rb") as f:
            restored = f.read() == before
        if not (changed and restored):
            sys.exit(f"{which} did not mirror {probe} and back: nothing to time")
    times = {which: [] for which in commands}
    order = list(commands)
    for turn in range(args.turns):
        for which in order if turn % 2 == 0 else order[::-1]:
            times[which].append(run(which))
    median = {which: statistics.median(values) for which, values in times.items()}
    paging = page_fault_micros(args.scratch)
    print(f"kernel {os.uname().release}")
    print(describe(paging))
    for which in ("before", "after"):
        print(f"{which:8} {median[which]:.4f} s   {median[which] / median['limit']:.3f} x the limit"
              f"   {median[which] / median['buffered']:.3f} x buffered")
    print(f"limit    {median['limit']:.4f} s")
    print(f"buffered {median['buffered']:.4f} s")
    pairs = statistics.median(a / b for a, b in zip(times["after"], times["before"]))
    print(f"after / before: {median['after'] / median['before']:.3f} (per turn: {pairs:.3f})")


if __name__ == "__main__":
    main()
