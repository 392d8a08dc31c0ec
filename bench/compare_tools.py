#!/usr/bin/env python3
"""What a change costs: two builds of the tool, and the limit, on one set of files.

Makes 10,000 8-bit sheets of 16 KiB (128 x 128 pixels) in a scratch
directory under /var/tmp (kept for the next run), page-caches them, then runs
BEFORE, AFTER and the reference program (kestrova_limit_pass) in turns, the
order reversed every other turn, and prints the medians, each tool's ratio to
the limit, and AFTER's time over BEFORE's (the median of the per-turn
ratios too). The files are mirrored back and forth; that costs both alike.

    compare_tools.py --before OLD/kestrova --after build/kestrova \\
        --limit build/bench/kestrova_limit_pass [--turns 15]

What a dry run costs beside a real run, with the same build as both:

    compare_tools.py --before build/kestrova --after build/kestrova \\
        --after-option=--dry-run --limit build/bench/kestrova_limit_pass
"""
import argparse
import os
import statistics
import struct
import subprocess
import time

FILES = 10000
WIDTH = HEIGHT = 128


def make_files(directory):
    os.makedirs(directory, exist_ok=True)
    names = sorted(n for n in os.listdir(directory) if n.endswith(".bmp"))
    if len(names) >= FILES:
        return names[:FILES]
    offset = 14 + 40 + 1024
    header = b"BM" + struct.pack("<IHHI", offset + WIDTH * HEIGHT, 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, WIDTH * HEIGHT, 0, 0, 256, 0)
    sheet = header + bytes(1024) + bytes(range(256)) * (WIDTH * HEIGHT // 256)
    names = []
    for i in range(FILES):
        name = f"s{i:05}.bmp"
        with open(os.path.join(directory, name), "wb") as out:
            out.write(sheet)
        names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--limit", required=True)
    parser.add_argument("--turns", type=int, default=15)
    parser.add_argument("--after-option", action="append", default=[],
                        help="an option AFTER is run with, before its two parameters")
    parser.add_argument("--scratch", default="/var/tmp/kestrova-compare")
    args = parser.parse_args()
    names = make_files(args.scratch)
    commands = {
        "before": [os.path.abspath(args.before), "*.bmp", "16"],
        "after": [os.path.abspath(args.after)] + args.after_option + ["*.bmp", "16"],
        "limit": [os.path.abspath(args.limit)] + names,
    }

    def run(which):
        start = time.perf_counter()
        subprocess.run(commands[which], cwd=args.scratch, stdout=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start

    for which in commands:  # page-cache the files and the programs
        run(which)
    times = {which: [] for which in commands}
    order = list(commands)
    for turn in range(args.turns):
        for which in order if turn % 2 == 0 else order[::-1]:
            times[which].append(run(which))
    median = {which: statistics.median(values) for which, values in times.items()}
    for which in ("before", "after"):
        print(f"{which:7} {median[which]:.4f} s   {median[which] / median['limit']:.3f} x the limit")
    print(f"limit   {median['limit']:.4f} s")
    pairs = statistics.median(a / b for a, b in zip(times["after"], times["before"]))
    print(f"after / before: {median['after'] / median['before']:.3f} (per turn: {pairs:.3f})")


if __name__ == "__main__":
    main()
