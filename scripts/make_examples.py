#!/usr/bin/env python3
"""Draws the sample tile sheets in examples/: one 8-bit and one 4-bit sheet
of 16x16 tiles, with shapes whose mirroring is plain to see (arrows, letters,
figures that face one way). Standard library only; the output is the same
on every run.

    python3 scripts/make_examples.py [output directory]
"""
import os
import sys

import bitmaps

TILE = 16

# Letters of 5x7 dots, drawn at twice the size and off-centre so that a
# mirrored tile shows both the turned letter and its moved place.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "F": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "X...."],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "J": ["..XXX", "...X.", "...X.", "...X.", "...X.", "X..X.", ".XX.."],
    "P": ["XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."],
    "2": [".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"],
    "4": ["...X.", "..XX.", ".X.X.", "X..X.", "XXXXX", "...X.", "...X."],
    "7": ["XXXXX", "....X", "...X.", "..X..", ".X...", ".X...", ".X..."],
    "?": [".XXX.", "X...X", "....X", "...X.", "..X..", ".....", "..X.."],
}


def glyph_pixel(letter, x, y):
    """True where the letter has ink, for tile coordinates (x, y)."""
    gx, gy = (x - 1) // 2, (y - 1) // 2
    rows = GLYPHS[letter]
    return 0 <= gy < len(rows) and 0 <= gx < 5 and rows[gy][gx] == "X"


# Figures that face right, as functions of tile coordinates to ink or not.
def arrow(x, y):
    return (6 <= y <= 9 and 1 <= x <= 9) or (x >= 9 and abs(y - 7.5) <= 14 - x)


def triangle(x, y):
    return 1 <= y <= 14 and 1 <= x <= y


def stairs(x, y):
    return 1 <= x <= 14 and y >= 15 - (x // 4 + 1) * 3


def flag(x, y):
    return x == 2 or (3 <= x <= 12 and 2 <= y <= 7 and x - 3 <= (7 - y) * 2 + 4)


def comet(x, y):
    head = (x - 11) ** 2 + (y - 7) ** 2 <= 6
    tail = x < 11 and abs(y - 7) <= (11 - x) / 4
    return head or tail


def boot(x, y):
    return (3 <= x <= 7 and 2 <= y <= 13) or (3 <= x <= 13 and 10 <= y <= 13)


def fish(x, y):
    body = ((x - 8) / 5.5) ** 2 + ((y - 7.5) / 4) ** 2 <= 1
    fin = x <= 3 and abs(y - 7.5) <= 4 - x
    eye = (x, y) == (11, 6)
    return (body or fin) and not eye


def clock(x, y):
    ring = 30 <= (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 49
    hand = (y == 7 and 7 <= x <= 12) or (x == 7 and 3 <= y <= 7)
    return ring or hand


FIGURES = [arrow, triangle, stairs, flag, comet, boot, fish, clock]


def rgb_palette_8bit():
    # 16 clear colours for the figures and backgrounds, then a grey ramp.
    base = [
        (0, 0, 0), (255, 255, 255), (220, 50, 47), (38, 139, 210),
        (133, 153, 0), (181, 137, 0), (211, 54, 130), (42, 161, 152),
        (253, 246, 227), (238, 232, 213), (7, 54, 66), (88, 110, 117),
        (203, 75, 22), (108, 113, 196), (147, 161, 161), (0, 43, 54),
    ]
    ramp = [(i, i, i) for i in range(16, 256)]
    return base + ramp


def rgb_palette_4bit():
    return rgb_palette_8bit()[:16]


def sprite_sheet():
    """8-bit, 8 tiles by 2: the figures, then the same figures on other colours."""
    width, height = 8 * TILE, 2 * TILE
    pixels = [[0] * width for _ in range(height)]
    for ty in range(2):
        for tx, figure in enumerate(FIGURES):
            ink = 2 + (tx + 3 * ty) % 6
            paper = 8 if ty == 0 else 10
            for y in range(TILE):
                for x in range(TILE):
                    on = figure(x, y)
                    # A shaded left edge on the paper: it moves to the right.
                    shade = 16 + x * 12 if x < 3 else paper
                    pixels[ty * TILE + y][tx * TILE + x] = ink if on else shade
    return width, height, pixels


def glyph_sheet():
    """4-bit, 8 tiles by 2: KESTROVA over FLJP247?."""
    lines = ["KESTROVA", "FLJP247?"]
    width, height = 8 * TILE, 2 * TILE
    pixels = [[0] * width for _ in range(height)]
    for ty, line in enumerate(lines):
        for tx, letter in enumerate(line):
            ink = 2 + (tx % 6)
            paper = 8 if (tx + ty) % 2 == 0 else 9
            for y in range(TILE):
                for x in range(TILE):
                    pixels[ty * TILE + y][tx * TILE + x] = ink if glyph_pixel(letter, x, y) else paper
    return width, height, pixels


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples")
    os.makedirs(out, exist_ok=True)
    _, _, pixels = sprite_sheet()
    with open(os.path.join(out, "sprites-8bit.bmp"), "wb") as f:
        f.write(bitmaps.from_pixels(8, pixels, rgb_palette_8bit()))
    _, _, pixels = glyph_sheet()
    with open(os.path.join(out, "glyphs-4bit.bmp"), "wb") as f:
        f.write(bitmaps.from_pixels(4, pixels, rgb_palette_4bit()))


if __name__ == "__main__":
    main()
