#!/usr/bin/env python3
"""The papers' Makefile recipe, run by a real make: every sheet mirrored
exactly once, whatever make runs again, and the art never touched.

The recipe is taken from docs/usage.md (its make block) and from
packaging/README.md, which must carry the same one. With kestrova and
kestrova-sheet on the PATH, in a folder of PNG art:
  - a clean build makes every sheet, each the art's sheet mirrored tile by
    tile once;
  - a build with nothing changed runs nothing (make -q says it is up to
    date) and leaves every sheet's bytes and times as they were;
  - a build after one PNG was touched makes that sheet again, mirrored once,
    and no other;
  - the PNGs keep their bytes throughout, and so do the unmirrored sheets
    made from them, which the mirrored copies are made from;
  - art whose sheet is refused stops the build (and the next), and no copy
    of it is written.

    make_recipe_test.py --tool PATH_TO_KESTROVA --root PROJECT_SOURCE_DIR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

TILE = 16
KEY = (255, 0, 255)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def recipe(paper):
    """The first make block of a paper, its indentation as a list item's
    taken off."""
    with open(paper, encoding="utf-8") as text:
        found = re.search(r"^( *)```make\n(.*?)^\1```", text.read(), re.S | re.M)
    indent = len(found.group(1))
    return "".join(line[indent:] if line.strip() else "\n"
                   for line in found.group(2).splitlines(True))


def art(path, seed, width=64, height=32):
    """RGBA art of a few colours, a fifth of it clear."""
    colours = [((seed * 40 + i * 70) % 256, (i * 90) % 256, (seed * 13 + i * 50) % 250)
               for i in range(5)]
    image = Image.new("RGBA", (width, height))
    image.putdata([colours[(x * 3 + y * 5) % 5] + (0 if (x + y) % 5 == 0 else 255,)
                   for y in range(height) for x in range(width)])
    image.save(path)


def mirrored_art(path):
    """What the sheet of this art must show: its colours, the key where it
    is clear, every tile turned left for right once."""
    with Image.open(path) as image:
        width, height = image.size
        pixels = [p[:3] if p[3] >= 128 else KEY for p in image.convert("RGBA").getdata()]
    out = []
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        for start in range(0, width, TILE):
            out.extend(reversed(row[start:start + TILE]))
    return out


def art_as_keyed(path):
    """What the unmirrored sheet of this art must show: its colours, the key
    where it is clear."""
    with Image.open(path) as image:
        return [p[:3] if p[3] >= 128 else KEY for p in image.convert("RGBA").getdata()]


def shown(path):
    with Image.open(path) as sheet:
        return list(sheet.convert("RGB").getdata())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    args.root = os.path.abspath(args.root)
    rule = recipe(os.path.join(args.root, "docs", "usage.md"))
    check(rule == recipe(os.path.join(args.root, "packaging", "README.md")),
          "packaging/README.md does not carry the recipe docs/usage.md gives")
    with tempfile.TemporaryDirectory() as folder:
        tools = os.path.join(folder, "tools")
        os.makedirs(tools)
        os.symlink(os.path.abspath(args.tool), os.path.join(tools, "kestrova"))
        with open(os.path.join(tools, "kestrova-sheet"), "w") as wrapper:
            wrapper.write("#!/bin/sh\nexec /usr/bin/python3 %s \"$@\"\n"
                          % os.path.join(args.root, "tools", "kestrova-sheet"))
        os.chmod(os.path.join(tools, "kestrova-sheet"), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
        project = os.path.join(folder, "game")
        os.makedirs(os.path.join(project, "art"))
        with open(os.path.join(project, "Makefile"), "w") as makefile:
            makefile.write(rule)
        names = ["hero", "font", "tiles"]
        for i, name in enumerate(names):
            art(os.path.join(project, "art", name + ".png"), i + 1)
        pngs = {name: read(os.path.join(project, "art", name + ".png")) for name in names}

        def make(*extra):
            return subprocess.run(["make", "-C", project] + list(extra), env=env,
                                  capture_output=True, text=True)

        def sheet(name):
            return os.path.join(project, "build", "sheets", name + ".bmp")

        def unmirrored(name):
            return os.path.join(project, "build", "art", name + ".bmp")

        def all_mirrored_once(when):
            for name in names:
                # The sheet kestrova reads is the art's, unmirrored: the
                # original the copy is made from, never changed by it.
                check(os.path.exists(unmirrored(name)) and
                      shown(unmirrored(name)) == art_as_keyed(
                          os.path.join(project, "art", name + ".png")),
                      "%s: build/art/%s.bmp is not its art as it is" % (when, name))
                check(os.path.exists(sheet(name)) and
                      shown(sheet(name)) == mirrored_art(os.path.join(project, "art", name + ".png")),
                      "%s: %s.bmp is not its art mirrored once" % (when, name))
                check(read(os.path.join(project, "art", name + ".png")) == pngs[name],
                      "%s: art/%s.png changed" % (when, name))
            check(not [n for n in os.listdir(os.path.join(project, "build", "sheets"))
                       if n.startswith(".kestrova-") or n.endswith(".new")],
                  "%s: a copy half made is left" % when)

        built = make("sheets")
        check(built.returncode == 0, "clean build: status %d\n%s%s"
              % (built.returncode, built.stdout, built.stderr))
        if built.returncode != 0:
            return 1
        all_mirrored_once("clean build")

        before = {name: (read(sheet(name)), os.stat(sheet(name)).st_mtime_ns) for name in names}
        up_to_date = make("-q", "sheets")
        check(up_to_date.returncode == 0, "nothing changed: make -q says %d" % up_to_date.returncode)
        again = make("sheets")
        check(again.returncode == 0 and "kestrova" not in again.stdout,
              "nothing changed: make ran something:\n" + again.stdout)
        for name in names:
            check((read(sheet(name)), os.stat(sheet(name)).st_mtime_ns) == before[name],
                  "nothing changed: %s.bmp changed" % name)
        all_mirrored_once("nothing changed")

        # One PNG newer than its sheet: that sheet alone is made again.
        time.sleep(0.01)
        touched = os.path.join(project, "art", "font.png")
        later = os.stat(sheet("font")).st_mtime_ns + 1_000_000_000
        os.utime(touched, ns=(later, later))
        one = make("sheets")
        check(one.returncode == 0 and one.stdout.count("kestrova-sheet ") == 1 and
              "font.png" in one.stdout,
              "one PNG touched: not exactly its sheet made again:\n" + one.stdout)
        for name in ("hero", "tiles"):
            check((read(sheet(name)), os.stat(sheet(name)).st_mtime_ns) == before[name],
                  "one PNG touched: %s.bmp changed too" % name)
        all_mirrored_once("one PNG touched")

        # Art whose sheet is refused (40 pixels: no whole number of tiles)
        # stops the build, writes no copy, and stops the next build too.
        # (font.png's time, set ahead above, goes back behind its sheets.)
        earlier = os.stat(unmirrored("font")).st_mtime_ns - 10_000_000_000
        os.utime(touched, ns=(earlier, earlier))
        before = {name: (read(sheet(name)), os.stat(sheet(name)).st_mtime_ns) for name in names}
        art(os.path.join(project, "art", "odd.png"), 9, width=40)
        for attempt in ("refused sheet", "refused sheet, again"):
            failed = make("sheets")
            check(failed.returncode != 0, "%s: make says 0\n%s" % (attempt, failed.stdout))
            check(not os.path.exists(sheet("odd")), "%s: a copy of it was written" % attempt)
            for name in names:
                check((read(sheet(name)), os.stat(sheet(name)).st_mtime_ns) == before[name],
                      "%s: %s.bmp changed" % (attempt, name))
        shutil.rmtree(project)

    print("make recipe: %s" % ("%d failures" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
