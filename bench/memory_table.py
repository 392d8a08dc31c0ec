#!/usr/bin/env python3
"""Turns the JSON of kestrova_mirror_benchmark into a table: for each tile
width, the tool's bytes per second beside the plain byte-pair loop's and the
reference pass's (invert every byte), with the ratios.

  kestrova_mirror_benchmark --benchmark_format=json | memory_table.py
"""

import json
import re
import sys


def main():
    report = json.load(sys.stdin)
    speeds = {}
    for entry in report["benchmarks"]:
        speeds[entry["name"]] = entry["bytes_per_second"] / 2**30
    invert = speeds["Invert"]
    print("%-5s %6s %11s %13s %11s %11s %14s" % ("bits", "width", "tool GiB/s", "byte pairs",
                                                  "tool/pairs", "invert", "tool/invert"))
    slower = []
    for name, speed in speeds.items():
        match = re.fullmatch(r"Tool/width:(\d+)/bits:(\d+)", name)
        if not match:
            continue
        width, bits = match.groups()
        pairs = speeds["BytePairs/width:%s/bits:%s" % (width, bits)]
        print("%-5s %6s %11.2f %13.2f %11.2f %11.2f %14.2f" % (bits, width, speed, pairs,
                                                              speed / pairs, invert, speed / invert))
        if speed < pairs:
            slower.append("%s-bit width %s" % (bits, width))
    names = {0: "mirror", 1: "flip", 2: "half turn"}
    transforms = {}
    for name, speed in speeds.items():
        match = re.fullmatch(r"TransformOf/transform:(\d+)/bits:(\d+)", name)
        if match:
            transforms[(int(match.group(2)), int(match.group(1)))] = speed
    if transforms:
        print()
        print("%-5s %-10s %11s %11s %14s" % ("bits", "transform", "GiB/s", "/mirror", "/invert"))
        for (bits, transform), speed in sorted(transforms.items(), key=lambda k: (-k[0][0], k[0][1])):
            mirror = transforms.get((bits, 0), speed)
            print("%-5s %-10s %11.2f %11.2f %14.2f" % (bits, names[transform], speed,
                                                      speed / mirror, speed / invert))
    if slower:
        print("slower than the byte-pair loop: " + ", ".join(slower))
    return 1 if slower else 0


if __name__ == "__main__":
    sys.exit(main())
