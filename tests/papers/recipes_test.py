#!/usr/bin/env python3
"""Every recipe the papers give for saving a sheet the tool accepts keeps the art.

For each recipe, on sheets of 2, 16 and 256 colours made from a PNG (as many
as the papers say the recipe is for): the recipe is run as written, the
saved BMP must decode to exactly the PNG's pixels, and the tool must then
mirror it exactly, tile by tile. Each recipe must also stand, as written, in
every paper that gives it, so that the papers cannot drift from what is run
here.

    recipes_test.py --tool PATH_TO_KESTROVA --root PROJECT_SOURCE_DIR
"""
import argparse
import os
import random
import shlex
import subprocess
import sys
import tempfile

from PIL import Image

TILE = 16

# The recipes, as the papers write them, with the colour counts each is
# given for; in, out: the file names the recipe uses.
RECIPES = [
    {
        "name": "Pillow",
        "python": 'Image.open("in.png").convert("P", palette=Image.Palette.ADAPTIVE).save("out.bmp")',
        "colours": (2, 16, 256),
        "papers": ("README.md", "packaging/README.md", "docs/kestrova.1.in",
                   "packaging/windows-README.txt.in"),
    },
    {
        "name": "ImageMagick",
        "shell": "convert in.png -type Palette -compress none BMP3:out.bmp",
        "colours": (16, 256),
        "papers": ("README.md", "packaging/README.md", "docs/kestrova.1.in"),
    },
    {
        # ImageMagick 7, as Windows installs it: the same words after magick.
        "name": "ImageMagick on Windows",
        "shell": "magick in.png -type Palette -compress none BMP3:out.bmp",
        "run_as": "convert in.png -type Palette -compress none BMP3:out.bmp",
        "colours": (16, 256),
        "papers": ("packaging/windows-README.txt.in",),
    },
    {
        "name": "libvips",
        "shell": "vips magicksave in.png out.bmp --bitdepth 4",
        "colours": (16,),
        "papers": ("README.md", "packaging/README.md", "docs/kestrova.1.in",
                   "packaging/windows-README.txt.in"),
    },
]


def paper_text(root, name):
    text = open(os.path.join(root, name), encoding="utf-8").read()
    if name.endswith(".1.in"):
        # The manual page escapes its hyphens.
        text = text.replace("\\-", "-")
    return text


def make_png(path, colours):
    """A 64x32 sheet of the given number of colours, no tile the same both ways."""
    rng = random.Random(colours)
    palette = []
    while len(palette) < colours:
        colour = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        if colour not in palette:
            palette.append(colour)
    image = Image.new("RGB", (64, 32))
    image.putdata([palette[(x * 7 + y * 3 + x // 5) % colours] for y in range(32) for x in range(64)])
    image.save(path)
    return image


def mirrored_tiles(image):
    out = image.copy()
    for left in range(0, image.width, TILE):
        tile = image.crop((left, 0, left + TILE, image.height))
        out.paste(tile.transpose(Image.Transpose.FLIP_LEFT_RIGHT), (left, 0))
    return out


def run_recipe(recipe, directory):
    if "python" in recipe:
        cwd = os.getcwd()
        os.chdir(directory)
        try:
            exec(recipe["python"], {"Image": Image})
        finally:
            os.chdir(cwd)
        return
    words = shlex.split(recipe.get("run_as", recipe["shell"]))
    subprocess.run(words, cwd=directory, check=True, capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    failures = []
    for recipe in RECIPES:
        written = recipe.get("python") or recipe["shell"]
        for paper in recipe["papers"]:
            if written not in paper_text(args.root, paper):
                failures.append(f"{paper} does not give the {recipe['name']} recipe as: {written}")
        for colours in recipe["colours"]:
            label = f"{recipe['name']}, {colours} colours"
            with tempfile.TemporaryDirectory() as directory:
                source = make_png(os.path.join(directory, "in.png"), colours)
                try:
                    run_recipe(recipe, directory)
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
