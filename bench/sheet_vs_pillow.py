#!/usr/bin/env python3
"""kestrova-sheet against the papers' own Pillow one-liner, on the same art.

    python3 bench/sheet_vs_pillow.py [--size 4096] [--runs 5]

Makes RGBA art of SIZE x SIZE pixels (200 colours, a fifth of it clear),
runs each whole process RUNS times, and prints the best time of each and
their ratio, with the kernel it ran on. Both sheets are read back and must
hold the same pixels, or the figures are not reported: the two must do the
same work for the ratio to mean anything.
"""
import argparse
import os
import platform
import random
import subprocess
import sys
import tempfile
import time

from PIL import Image

ONE_LINER = ('from PIL import Image; im = Image.open("{art}").convert("RGBA"); '
             'Image.composite(im, Image.new("RGBA", im.size, "#ff00ff"), im.getchannel("A")'
             '.point(lambda a: 255 if a >= 128 else 0)).convert("RGB")'
             '.convert("P", palette=Image.Palette.ADAPTIVE).save("{out}")')


def make_art(path, size):
    rng = random.Random(1)
    colours = [(rng.randrange(256), rng.randrange(254), rng.randrange(256)) for _ in range(200)]
    tile = Image.new("RGBA", (64, 64))
    tile.putdata([colours[(x * 7 + y * 13) % 200] + (0 if (x + y) % 5 == 0 else 255,)
                  for y in range(64) for x in range(64)])
    art = Image.new("RGBA", (size, size))
    for y in range(0, size, 64):
        for x in range(0, size, 64):
            art.paste(tile, (x, y))
    art.save(path)


def best(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    script = os.path.join(root, "tools", "kestrova-sheet")
    with tempfile.TemporaryDirectory() as folder:
        art = os.path.join(folder, "art.png")
        make_art(art, args.size)
        pillow_out = os.path.join(folder, "pillow.bmp")
        sheet_out = os.path.join(folder, "sheet.bmp")
        pillow = best([sys.executable, "-c", ONE_LINER.format(art=art, out=pillow_out)], args.runs)
        sheet = best([sys.executable, script, art, sheet_out], args.runs)
        with Image.open(pillow_out) as a, Image.open(sheet_out) as b:
            if a.convert("RGB").tobytes() != b.convert("RGB").tobytes():
                sys.exit("the two sheets differ: no figures")
    print("kernel %s, %dx%d art, best of %d" % (platform.release(), args.size, args.size, args.runs))
    print("Pillow one-liner   %.2f s" % pillow)
    print("kestrova-sheet     %.2f s" % sheet)
    print("ratio              %.2f (the aim: at most 1.5)" % (sheet / pillow))


if __name__ == "__main__":
    main()
