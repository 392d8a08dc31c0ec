#!/usr/bin/env python3
"""kestrova-sheet turns art of every kind into a sheet the tool mirrors exactly.

Art as pixel editors and exporters save it: RGBA with transparency and
semi-transparent edges, RGB, grey, grey with alpha, indexed with and without a
transparent index, of 2 to 256 colours (the key counted where there is
transparency). For each, the sheet written must read back as exactly the
art's opaque colours (alpha at or above half) and the key elsewhere, 4-bit
when the palette fits in 16 and 8-bit otherwise, and the tool must then
mirror it exactly, tile by tile. Art it must not convert silently (more than
256 colours, opaque pixels of the key colour) is refused with status 1 and
no file written, and its line says what to do.

    sheet_script_test.py --tool PATH_TO_KESTROVA --root PROJECT_SOURCE_DIR
"""
import argparse
import io
import os
import random
import re
import stat
import subprocess
import sys
import tempfile

from PIL import Image

from recipes_test import as_indexed  # the indexed PNG as pixel editors save it

WIDTH, HEIGHT, TILE = 64, 24, 16
KEY = (255, 0, 255)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def colours(count, seed):
    """count distinct opaque colours, none of them the key."""
    rng = random.Random(seed)
    chosen = []
    while len(chosen) < count:
        colour = (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        if colour != KEY and colour not in chosen:
            chosen.append(colour)
    return chosen


def rgba_art(count, transparent, seed):
    """RGBA pixels using all count colours; with transparency, every fifth
    pixel is clear and some edges are half clear (alpha 127 and 128)."""
    palette = colours(count, seed)
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            colour = palette[(x * 7 + y * 13) % count]
            alpha = 255
            if transparent and (x + y) % 5 == 0:
                alpha = 0
            elif transparent and (x * y) % 11 == 1:
                alpha = 127 if (x + y) % 2 else 128
            pixels.append(colour + (alpha,))
    return pixels


def expected_colours(pixels):
    return [p[:3] if p[3] >= 128 else KEY for p in pixels]


def save(pixels, mode, path):
    """The RGBA pixels saved as a PNG of the given mode."""
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    image.putdata(pixels)
    if mode == "RGBA":
        image.save(path)
    elif mode == "RGB":
        image.convert("RGB").save(path)
    elif mode in ("L", "LA"):
        image.convert(mode).save(path)
    elif mode == "P":
        image.save(path)
        as_indexed(path)
    return Image.open(path).convert("RGBA").getdata()


def run_script(script, *arguments):
    return subprocess.run([sys.executable, script] + list(arguments), capture_output=True,
                          text=True)


def mirrored_by_tiles(values):
    out = []
    for y in range(HEIGHT):
        row = values[y * WIDTH:(y + 1) * WIDTH]
        for start in range(0, WIDTH, TILE):
            out.extend(reversed(row[start:start + TILE]))
    return out


def pixels_of(path):
    """The sheet's pixels, read from a copy of its bytes: Pillow maps a BMP it
    opens, and an image still alive would hold the file open, which the tool
    refuses as in use."""
    with open(path, "rb") as raw:
        with Image.open(io.BytesIO(raw.read())) as sheet:
            return list(sheet.convert("RGB").getdata())


def check_sheet(tool, script, folder, name, mode, pixels, label):
    png = os.path.join(folder, name + ".png")
    bmp = os.path.join(folder, name + ".bmp")
    saved = list(save(pixels, mode, png))
    want = expected_colours(saved)
    result = run_script(script, png, bmp)
    check(result.returncode == 0, "%s: status %d, %s" % (label, result.returncode, result.stderr))
    if result.returncode != 0:
        return
    got = pixels_of(bmp)
    with open(bmp, "rb") as raw:
        header = raw.read(64)
    bits = int.from_bytes(header[28:30], "little")
    compression = int.from_bytes(header[30:34], "little")
    used = len(set(want))
    check(got == want, "%s: the sheet's pixels are not the art's" % label)
    check(compression == 0, "%s: compressed" % label)
    check(bits == (4 if max(used, 2) <= 16 else 8),
          "%s: %d colours in %d bits" % (label, used, bits))
    run = subprocess.run([tool, bmp, str(TILE)], capture_output=True)
    check(run.returncode == 0 and b"Error" not in run.stdout,
          "%s: the tool refused it: %r" % (label, run.stdout[-200:]))
    mirrored = pixels_of(bmp)
    check(mirrored == mirrored_by_tiles(want), "%s: not mirrored tile by tile" % label)


def check_grey_16(tool, script, folder):
    """16-bit grey art: levels 8 bits hold exactly (257 times an 8-bit one,
    as an 8-bit image saved at 16 bits has) are kept; others are refused with
    what to do, and --reduce rounds them."""
    exact = [257 * ((x * 7 + y * 3) % 32 * 8) for y in range(HEIGHT) for x in range(WIDTH)]
    png = os.path.join(folder, "grey16.png")
    bmp = os.path.join(folder, "grey16.bmp")
    image = Image.new("I;16", (WIDTH, HEIGHT))
    image.putdata(exact)
    image.save(png)
    result = run_script(script, png, bmp)
    check(result.returncode == 0, "16-bit grey: status %d, %s" % (result.returncode, result.stderr))
    if result.returncode == 0:
        with Image.open(bmp) as sheet:
            got = list(sheet.convert("RGB").getdata())
        check(got == [(v // 257,) * 3 for v in exact],
              "16-bit grey: the sheet's greys are not the art's (%d of them)" % len(set(got)))

    inexact = [v + (1 if v < 65535 else -1) * ((x + y) % 2) for v, x, y in
               zip(exact, [x for _ in range(HEIGHT) for x in range(WIDTH)],
                   [y for y in range(HEIGHT) for _ in range(WIDTH)])]
    image.putdata(inexact)
    image.save(png)
    os.unlink(bmp)
    refused = run_script(script, png, bmp)
    check(refused.returncode == 1 and not os.path.exists(bmp),
          "16-bit grey, inexact: status %d, file written: %s"
          % (refused.returncode, os.path.exists(bmp)))
    check("--reduce rounds them" in refused.stderr,
          "16-bit grey, inexact: what to do is not said: " + refused.stderr)
    rounded = run_script(script, "--reduce", png, bmp)
    check(rounded.returncode == 0, "16-bit grey --reduce: status %d" % rounded.returncode)
    if rounded.returncode == 0:
        with Image.open(bmp) as sheet:
            got = list(sheet.convert("RGB").getdata())
        check(got == [((v + 128) // 257,) * 3 for v in inexact],
              "16-bit grey --reduce: not the nearest 8-bit greys")


def check_never_over_the_art(script, folder):
    """The output is never the art: by its own name, a hard link or a
    symbolic link to it, the art stays as it was and the status is 1."""
    art = os.path.join(folder, "art.png")
    save(rgba_art(5, True, 11), "RGBA", art)
    with open(art, "rb") as original:
        kept = original.read()
    hard = os.path.join(folder, "hard.bmp")
    soft = os.path.join(folder, "soft.bmp")
    os.link(art, hard)
    os.symlink(art, soft)
    for output, label in ((art, "the same name"), (hard, "a hard link"), (soft, "a symbolic link")):
        result = run_script(script, art, output)
        with open(art, "rb") as after:
            same = after.read() == kept
        check(result.returncode == 1 and same and "is the art itself" in result.stderr,
              "output by %s: status %d, art kept: %s, %s"
              % (label, result.returncode, same, result.stderr))


def check_indexed_art_keeps_its_table(script, folder):
    """An indexed PNG keeps its palette in its own order and every pixel its
    index, the key in its transparent entry: palette swaps made for one
    sheet fit every sheet. With 17 entries, 8 bits, though 16 are used."""
    for entries, clear in ((6, 3), (17, None)):
        table = colours(entries, 40 + entries)
        table.reverse()  # far from any order a conversion would give
        indices = [(x * 5 + y) % entries for y in range(HEIGHT) for x in range(WIDTH)]
        if clear is None:
            indices = [i if i != 7 else 8 for i in indices]  # entry 7 never used
        art = os.path.join(folder, "indexed-%d.png" % entries)
        bmp = os.path.join(folder, "indexed-%d.bmp" % entries)
        image = Image.new("P", (WIDTH, HEIGHT))
        image.putpalette([c for colour in table for c in colour])
        image.putdata(indices)
        if clear is None:
            image.save(art)
        else:
            image.save(art, transparency=clear)
        result = run_script(script, art, bmp)
        label = "indexed, %d entries" % entries
        check(result.returncode == 0, "%s: status %d, %s" % (label, result.returncode, result.stderr))
        if result.returncode != 0:
            continue
        want = list(table)
        if clear is not None:
            want[clear] = KEY
        with Image.open(bmp) as sheet:
            palette = sheet.getpalette()[:3 * entries]
            got = list(sheet.getdata())
        with open(bmp, "rb") as raw:
            bits = int.from_bytes(raw.read(30)[28:30], "little")
        check(palette == [c for colour in want for c in colour],
              "%s: the palette is not the art's, in its order" % label)
        check(got == indices, "%s: the indices are not the art's" % label)
        check(bits == (4 if entries <= 16 else 8), "%s: %d bits" % (label, bits))


def check_animations_refused(script, folder):
    """An animated GIF or PNG is refused with its frame count, nothing
    written: its first frame alone is not the art."""
    frames = []
    for i in range(3):
        frame = Image.new("RGBA", (WIDTH, HEIGHT))
        frame.putdata(rgba_art(4, False, 20 + i))
        frames.append(frame)
    for suffix in ("gif", "png"):
        art = os.path.join(folder, "animated." + suffix)
        bmp = os.path.join(folder, "animated-%s.bmp" % suffix)
        frames[0].save(art, save_all=True, append_images=frames[1:], duration=100)
        result = run_script(script, art, bmp)
        check(result.returncode == 1 and not os.path.exists(bmp)
              and "animation of 3 frames" in result.stderr,
              "animated %s: status %d, written: %s, %s"
              % (suffix, result.returncode, os.path.exists(bmp), result.stderr))


def check_write_errors_name_the_output(script, folder):
    """A sheet that cannot be written is named as the user named it, with
    the system's reason, never by the temporary file it goes to first."""
    art = os.path.join(folder, "plain.png")
    save(rgba_art(5, False, 12), "RGBA", art)
    output = os.path.join(folder, "missing-folder", "sheet.bmp")
    result = run_script(script, art, output)
    check(result.returncode == 1 and result.stderr ==
          "kestrova-sheet: cannot write %s: No such file or directory\n" % output,
          "unwritable output: status %d, %r" % (result.returncode, result.stderr))


def check_existing_output_replaced_as_cp_would(script, folder):
    """An existing output keeps its mode (a read-only sheet stays
    read-only); a link is followed to the file it names and stays a link;
    a FIFO is refused, nothing written, never opened."""
    art = os.path.join(folder, "kept.png")
    save(rgba_art(5, True, 13), "RGBA", art)
    for mode in (0o640, 0o444):
        output = os.path.join(folder, "mode-%o.bmp" % mode)
        with open(output, "wb") as old:
            old.write(b"old")
        os.chmod(output, mode)
        result = run_script(script, art, output)
        with open(output, "rb") as new:
            replaced = new.read(2) == b"BM"
        kept = stat.S_IMODE(os.stat(output).st_mode)
        check(result.returncode == 0 and replaced and kept == mode,
              "existing output of mode %o: status %d, replaced %s, mode now %o, %s"
              % (mode, result.returncode, replaced, kept, result.stderr))
    real = os.path.join(folder, "real.bmp")
    link = os.path.join(folder, "link.bmp")
    with open(real, "wb") as old:
        old.write(b"old")
    os.symlink("real.bmp", link)
    result = run_script(script, art, link)
    with open(real, "rb") as new:
        through = new.read(2) == b"BM"
    check(result.returncode == 0 and os.path.islink(link) and through,
          "output through a link: status %d, still a link %s, its file written %s"
          % (result.returncode, os.path.islink(link), through))
    fifo = os.path.join(folder, "fifo.bmp")
    os.mkfifo(fifo)
    result = run_script(script, art, fifo)
    check(result.returncode == 1 and stat.S_ISFIFO(os.lstat(fifo).st_mode)
          and "cannot write %s" % fifo in result.stderr,
          "a FIFO as the output: status %d, %s" % (result.returncode, result.stderr))


def check_version(script, root):
    """--version names the project's version."""
    with open(os.path.join(root, "CMakeLists.txt")) as cmake:
        version = re.search(r"project\(kestrova VERSION ([0-9.]+)", cmake.read()).group(1)
    result = run_script(script, "--version")
    check(result.returncode == 0 and result.stdout == "kestrova-sheet %s\n" % version,
          "--version: status %d, %r" % (result.returncode, result.stdout))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    script = os.path.join(args.root, "tools", "kestrova-sheet")
    with tempfile.TemporaryDirectory() as folder:
        # Every kind of art, 2 to 256 colours (the key counted where clear
        # pixels are).
        for mode, transparent in (("RGBA", True), ("RGBA", False), ("RGB", False),
                                  ("L", False), ("LA", True), ("P", True), ("P", False)):
            for count in (2, 16, 17, 100, 256):
                opaque = count - 1 if transparent else count
                if mode in ("L", "LA"):
                    opaque = min(opaque, 200)  # greys: as many as the conversion keeps
                pixels = rgba_art(opaque, transparent, count)
                label = "%s%s, %d colours" % (mode, " with transparency" if transparent else "",
                                              count)
                check_sheet(args.tool, script, folder, "%s-%d-%d" % (mode, transparent, count),
                            mode, pixels, label)

        # More than 256 colours: refused, nothing written, the count said;
        # --reduce merges them and says so.
        many = rgba_art(300, True, 7)
        png = os.path.join(folder, "many.png")
        bmp = os.path.join(folder, "many.bmp")
        save(many, "RGBA", png)
        refused = run_script(script, png, bmp)
        check(refused.returncode == 1 and not os.path.exists(bmp),
              "300 colours: status %d, file written: %s" % (refused.returncode, os.path.exists(bmp)))
        check("301 colours" in refused.stderr, "300 colours: the count is not said: " + refused.stderr)
        # Every slot the key leaves is used, and the error of the merge said.
        reduced = run_script(script, "--reduce", png, bmp)
        check(reduced.returncode == 0 and "merged 300 colours into 255 (error per pixel, as a "
              "distance in RGB: mean " in reduced.stdout and ", largest " in reduced.stdout,
              "--reduce: %d %s %s" % (reduced.returncode, reduced.stdout, reduced.stderr))
        if reduced.returncode == 0:
            shown = len(set(pixels_of(bmp)))
            check(shown == 256, "--reduce: the sheet shows %d colours, not 256" % shown)
            run = subprocess.run([args.tool, bmp, str(TILE)], capture_output=True)
            check(b"Error" not in run.stdout, "--reduce: the tool refused the sheet")

        # Opaque pixels of the key colour: refused, with a colour to use.
        clash = [KEY + (255,) if i % 9 == 0 else p for i, p in enumerate(rgba_art(20, True, 3))]
        png = os.path.join(folder, "clash.png")
        bmp = os.path.join(folder, "clash.bmp")
        save(clash, "RGBA", png)
        refused = run_script(script, png, bmp)
        check(refused.returncode == 1 and not os.path.exists(bmp),
              "key clash: status %d" % refused.returncode)
        words = refused.stderr.split()
        suggested = words[words.index("--key") + 1] if "--key" in words else ""
        accepted = run_script(script, "--key", suggested, png, bmp)
        check(accepted.returncode == 0, "key clash: the colour named (%s) is refused too" % suggested)
        if accepted.returncode == 0:
            key = tuple(int(suggested[i:i + 2], 16) for i in (0, 2, 4))
            with Image.open(bmp) as sheet:
                got = list(sheet.convert("RGB").getdata())
            check(got == [p[:3] if p[3] >= 128 else key for p in clash],
                  "key clash: the sheet with the key named is not the art")

        check_grey_16(args.tool, script, folder)
        check_never_over_the_art(script, folder)
        check_animations_refused(script, folder)
        check_indexed_art_keeps_its_table(script, folder)
        check_write_errors_name_the_output(script, folder)
        check_existing_output_replaced_as_cp_would(script, folder)
        check_version(script, args.root)

    print("sheet script: %s" % ("%d failures" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
