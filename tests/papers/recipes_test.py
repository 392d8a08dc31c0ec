#!/usr/bin/env python3
"""Every recipe the papers give for saving a sheet the tool accepts keeps the art.

For each recipe, on sheets of 2, 16, 100 and 256 colours made from a PNG (as
many as the papers say the recipe is for), opaque and with transparency (one
of the colours then the transparent pixels, which the recipe keys to
magenta): the recipe is run as written, the
saved BMP must decode to exactly the PNG's pixels, and the tool must then
mirror it exactly, tile by tile. Each recipe must also stand, as written, in
every paper that gives it, so that the papers cannot drift from what is run
here.

    recipes_test.py --tool PATH_TO_KESTROVA --root PROJECT_SOURCE_DIR
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image

TILE = 16

# The colour a recipe puts where the PNG is transparent: a 4- or 8-bit BMP
# has no transparency, and games key on a colour (or its index) instead.
KEY = (255, 0, 255)

# Pillow's recipe: one line of Python, run with python3 -c (py -c on
# Windows, whose shells quote with double quotes).
PILLOW_CODE = ('from PIL import Image; im = Image.open("in.png").convert("RGBA"); '
               'Image.composite(im, Image.new("RGBA", im.size, "#ff00ff"), '
               'im.getchannel("A").point(lambda a: 255 if a >= 128 else 0))'
               '.convert("RGB").convert("P", palette=Image.Palette.ADAPTIVE).save("out.bmp")')
PILLOW = "python3 -c '" + PILLOW_CODE + "'"
PILLOW_WINDOWS = 'py -c "' + PILLOW_CODE.replace('"', "'") + '"'
# The interpreter that has Pillow here, for running the lines as written.
HERE_PYTHON = sys.executable
MAGICK_WORDS = ("in.png -channel A -threshold 50% +channel -background '#ff00ff' "
                "-alpha remove -alpha off -type Palette -compress none BMP3:out.bmp")
# cmd passes single quotes on as they are: Windows' line quotes with double.
MAGICK_WINDOWS_WORDS = MAGICK_WORDS.replace("'#ff00ff'", '"#ff00ff"')

# An indexed PNG (what pixel editors save) is made RGB first: GIMP refuses
# to flatten or index an indexed image. GIMP's batch mode exits 0 even when
# it wrote nothing: the test after it fails then.
GIMP = ("gimp-console -i -b '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"in.png\" "
        "\"in.png\")))) (if (= (car (gimp-image-base-type image)) INDEXED) "
        "(gimp-image-convert-rgb image)) (gimp-context-set-background (quote (255 0 255))) "
        "(gimp-image-flatten image) "
        "(gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 256 FALSE "
        "FALSE \"\") (file-bmp-save2 RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable "
        "image)) \"out.bmp\" \"out.bmp\" 0 1 0))' -b '(gimp-quit 0)'")
GIMP_CHECK = "test out.bmp -nt in.png"

# What is accepted, stated once and the same in every paper.
ACCEPTED = ("Accepted: an uncompressed BMP of 4 or 8 bits per pixel, one plane, with a palette of "
            "2 to 256 colours (2 to 16 fit in 4 bits); its width a whole number of tiles (of any "
            "width of 2 or more, odd ones too). 1-bit and true-colour files are refused.")
PAPERS = ("docs/usage.md", "packaging/README.md", "docs/kestrova.1.in",
          "packaging/windows-README.txt.in")

# The recipes, as the papers write them (each command a line of its own),
# with the colour counts each is given for (the key colour counted, on a
# sheet with transparency); in, out: the file names the recipe uses.
RECIPES = [
    {
        "name": "Pillow",
        "shell": [PILLOW],
        "run_as": [PILLOW.replace("python3 ", HERE_PYTHON + " ", 1)],
        "colours": (2, 16, 100, 256),
        "papers": ("docs/usage.md", "packaging/README.md", "docs/kestrova.1.in"),
    },
    {
        "name": "Pillow on Windows",
        "shell": [PILLOW_WINDOWS],
        "run_as": [PILLOW_WINDOWS.replace("py ", HERE_PYTHON + " ", 1)],
        "colours": (2, 16, 100, 256),
        "papers": ("packaging/windows-README.txt.in",),
    },
    {
        # 2 colours come out 1-bit, which the tool refuses: the papers say so.
        "name": "ImageMagick",
        "shell": ["convert " + MAGICK_WORDS],
        "colours": (16, 100, 256),
        "papers": ("docs/usage.md", "packaging/README.md", "docs/kestrova.1.in"),
    },
    {
        # ImageMagick 7, as Windows installs it: the same words after magick.
        "name": "ImageMagick on Windows",
        "shell": ["magick " + MAGICK_WINDOWS_WORDS],
        "run_as": ["convert " + MAGICK_WINDOWS_WORDS],
        "colours": (16, 100, 256),
        "papers": ("packaging/windows-README.txt.in",),
    },
    {
        "name": "libvips",
        "shell": ["vips magicksave in.png out.bmp --bitdepth 4"],
        # A sheet with transparency is flattened onto the key first; vips
        # refuses to flatten one without.
        "shell_transparent": ['vips flatten in.png flat.png --background "255 0 255"',
                              "vips magicksave flat.png out.bmp --bitdepth 4"],
        "colours": (16,),
        "papers": ("docs/usage.md", "packaging/README.md", "docs/kestrova.1.in",
                   "packaging/windows-README.txt.in"),
    },
    {
        # Batch mode, as Linux installs GIMP 2.10; 2 colours come out 1-bit.
        "name": "GIMP",
        "shell": [GIMP, GIMP_CHECK],
        "indexed_input": True,
        "colours": (16, 100, 256),
        "papers": ("docs/usage.md", "packaging/README.md", "docs/kestrova.1.in"),
    },
]


def paper_text(root, name):
    text = open(os.path.join(root, name), encoding="utf-8").read()
    if name.endswith(".1.in"):
        # The manual page escapes its hyphens.
        text = text.replace("\\-", "-")
    return text


def make_png(path, colours, transparent):
    """A 64x32 sheet of the given number of colours, no tile the same both
    ways; with transparency, one of the colours is the transparent pixels.
    Returns the sheet as the recipe must save it: transparent pixels keyed."""
    rng = random.Random(colours)
    opaque = colours - 1 if transparent else colours
    palette = []
    while len(palette) < opaque:
        colour = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        if colour not in palette and colour != KEY:
            palette.append(colour)
    slots = palette + ([None] if transparent else [])
    chosen = [slots[(x * 7 + y * 3 + x // 5) % colours] for y in range(32) for x in range(64)]
    if transparent:
        image = Image.new("RGBA", (64, 32))
        image.putdata([(0, 0, 0, 0) if c is None else c + (255,) for c in chosen])
    else:
        image = Image.new("RGB", (64, 32))
        image.putdata(chosen)
    image.save(path)
    keyed = Image.new("RGB", (64, 32))
    keyed.putdata([KEY if c is None else c for c in chosen])
    return keyed


def mirrored_tiles(image):
    out = image.copy()
    for left in range(0, image.width, TILE):
        tile = image.crop((left, 0, left + TILE, image.height))
        out.paste(tile.transpose(Image.Transpose.FLIP_LEFT_RIGHT), (left, 0))
    return out


def run_recipe(recipe, directory, transparent):
    """Runs the recipe's lines as a POSIX shell would (cmd and PowerShell
    pass double-quoted words alike)."""
    commands = recipe.get("run_as", recipe["shell"])
    if transparent:
        commands = recipe.get("shell_transparent", commands)
    for command in commands:
        subprocess.run(["/bin/sh", "-c", command], cwd=directory, check=True, capture_output=True)


def as_indexed(path):
    """The PNG saved again as pixel editors save one: indexed, with a
    transparent index where it has transparency."""
    image = Image.open(path).convert("RGBA")
    pixels = list(image.getdata())
    used = sorted(set(p[:3] for p in pixels if p[3] >= 128))
    clear = any(p[3] < 128 for p in pixels)
    table = used + ([(0, 0, 0)] if clear else [])
    indexed = Image.new("P", image.size)
    indexed.putpalette([c for colour in table for c in colour])
    indexed.putdata([table.index(p[:3]) if p[3] >= 128 else len(used) for p in pixels])
    if clear:
        indexed.save(path, transparency=len(used))
    else:
        indexed.save(path)


def art(path, colours, edges):
    """RGBA art of that many opaque colours with clear pixels; with edges,
    some pixels a third opaque, as anti-aliased sprites have. Returns the
    colours of its pixels at least half opaque."""
    rng = random.Random(colours)
    palette = []
    while len(palette) < colours:
        colour = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        if colour not in palette and colour != KEY:
            palette.append(colour)
    pixels = []
    for y in range(32):
        for x in range(64):
            alpha = 0 if (x + y) % 6 == 0 else 100 if edges and (x * y) % 7 == 1 else 255
            pixels.append(palette[(x * 7 + y * 3 + x // 5) % colours] + (alpha,))
    image = Image.new("RGBA", (64, 32))
    image.putdata(pixels)
    image.save(path)
    return set(p[:3] for p in pixels if p[3] >= 128)


def check_limits(failures):
    """What the papers say each recipe does outside its range."""
    for recipe in RECIPES:
        if "Windows" in recipe["name"]:
            continue
        with tempfile.TemporaryDirectory() as directory:
            # Above its range (the key counted): colours merged, without a word.
            most = 16 if recipe["name"] == "libvips" else 256
            opaque = art(os.path.join(directory, "in.png"), most + 20, False)
            run_recipe(recipe, directory, True)
            saved = set(Image.open(os.path.join(directory, "out.bmp")).convert("RGB").getdata())
            if opaque <= saved:
                failures.append(f"{recipe['name']}: kept every colour above its range, "
                                "which the papers say it cannot")
            else:
                print(f"ok: {recipe['name']} merges colours above its range, as the papers say")
        with tempfile.TemporaryDirectory() as directory:
            # Half-transparent edges: thresholded at half, or blended with the key.
            opaque = art(os.path.join(directory, "in.png"), 15, True)
            run_recipe(recipe, directory, True)
            saved = set(Image.open(os.path.join(directory, "out.bmp")).convert("RGB").getdata())
            blends = recipe["name"] in ("libvips", "GIMP")
            new = saved - opaque - {KEY}
            if blends != bool(new):
                failures.append(f"{recipe['name']}: the papers say it "
                                f"{'blends' if blends else 'thresholds'} half-transparent edges; "
                                f"it made {len(new)} new colours")
            else:
                print(f"ok: {recipe['name']} {'blends' if blends else 'thresholds'} edges")
    # GIMP fails visibly where it writes nothing (a PNG it cannot read).
    recipe = next(r for r in RECIPES if r["name"] == "GIMP")
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "in.png"), "wb") as broken:
            broken.write(b"\x89PNG not really")
        try:
            run_recipe(recipe, directory, False)
            failures.append("GIMP: the recipe succeeded on a PNG GIMP cannot read")
        except subprocess.CalledProcessError:
            print("ok: GIMP's recipe fails where GIMP writes nothing")
    # The check the papers give for a key the art already uses.
    with tempfile.TemporaryDirectory() as directory:
        image = Image.new("RGBA", (4, 1))
        image.putdata([(1, 2, 3, 255), KEY + (255,), (0, 0, 0, 0), (9, 9, 9, 255)])
        image.save(os.path.join(directory, "in.png"))
        used = subprocess.run(["/bin/sh", "-c", KEY_CHECK.replace("python3 ", HERE_PYTHON + " ", 1)],
                              cwd=directory, capture_output=True, text=True)
        image.putdata([(1, 2, 3, 255), KEY + (0,), (0, 0, 0, 0), (9, 9, 9, 255)])
        image.save(os.path.join(directory, "in.png"))
        unused = subprocess.run(["/bin/sh", "-c", KEY_CHECK.replace("python3 ", HERE_PYTHON + " ", 1)],
                                cwd=directory, capture_output=True, text=True)
        if used.stdout.strip() != "True" or unused.stdout.strip() != "False":
            failures.append(f"the key check says {used.stdout.strip()} and {unused.stdout.strip()}")
        else:
            print("ok: the key check tells a key the art uses")


# The papers' check that the art does not use the key: True when it does.
KEY_CHECK = ("python3 -c 'from PIL import Image; print((255, 0, 255) in {c[:3] for n, c in "
             "Image.open(\"in.png\").convert(\"RGBA\").getcolors(1 << 24) if c[3] >= 128})'")
LIMITS = {
    "docs/usage.md": ["Above its range every recipe merges colours without a word",
                  "half-transparent edges", KEY_CHECK],
    "packaging/README.md": ["Above its range every recipe merges colours without a word",
                            KEY_CHECK],
    "docs/kestrova.1.in": ["Above its range every recipe merges colours without a word"],
    "packaging/windows-README.txt.in": ["Above its range every recipe merges colours without a word"],
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    failures = []
    for paper in PAPERS:
        if ACCEPTED not in paper_text(args.root, paper):
            failures.append(f"{paper} does not state what is accepted as: {ACCEPTED}")
    for paper, sentences in LIMITS.items():
        for sentence in sentences:
            if sentence not in paper_text(args.root, paper):
                failures.append(f"{paper} does not say: {sentence}")
    check_limits(failures)
    for recipe in RECIPES:
        given = recipe["shell"]
        for written in given + recipe.get("shell_transparent", []):
            for paper in recipe["papers"]:
                if written not in paper_text(args.root, paper):
                    failures.append(f"{paper} does not give the {recipe['name']} recipe as: {written}")
        cases = [(c, t) for c in recipe["colours"] for t in (False, True)]
        for colours, transparent in cases:
            label = f"{recipe['name']}, {colours} colours" + (", transparent" if transparent else "")
            with tempfile.TemporaryDirectory() as directory:
                source = make_png(os.path.join(directory, "in.png"), colours, transparent)
                if recipe.get("indexed_input") and transparent:
                    as_indexed(os.path.join(directory, "in.png"))
                try:
                    run_recipe(recipe, directory, transparent)
                except Exception as error:  # a recipe that fails is a finding
                    failures.append(f"{label}: the recipe failed: {error}")
                    continue
                saved = os.path.join(directory, "out.bmp")
                if list(Image.open(saved).convert("RGB").getdata()) != list(source.getdata()):
                    failures.append(f"{label}: the saved sheet's pixels are not the PNG's")
                    continue
                # A dry run first: it must foretell the mirroring, and
                # change no byte of the sheet.
                with open(saved, "rb") as sheet:
                    before = sheet.read()
                dry = subprocess.run([tool, "--dry-run", "out.bmp", str(TILE)], cwd=directory,
                                     capture_output=True, text=True)
                with open(saved, "rb") as sheet:
                    if sheet.read() != before:
                        failures.append(f"{label}: the dry run changed the sheet")
                        continue
                if dry.returncode != 0 or "Would be mirrored" not in dry.stdout:
                    failures.append(f"{label}: the dry run did not foretell the mirroring: "
                                    f"{dry.stdout.strip().splitlines()[-1]}")
                    continue
                run = subprocess.run([tool, "out.bmp", str(TILE)], cwd=directory,
                                     capture_output=True, text=True)
                if run.returncode != 0 or "Error" in run.stdout:
                    failures.append(f"{label}: the tool refused it: {run.stdout.strip().splitlines()[-1]}")
                    continue
                after = Image.open(saved).convert("RGB")
                if list(after.getdata()) != list(mirrored_tiles(source).getdata()):
                    failures.append(f"{label}: not mirrored exactly tile by tile")
                    continue
                print(f"ok: {label}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
