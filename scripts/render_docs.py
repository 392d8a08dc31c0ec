#!/usr/bin/env python3
"""Makes docs/before-after.png: each sample sheet in examples/ as it is (left)
and after the tool has mirrored its 16-pixel tiles (right), enlarged, with
the tile grid drawn in. The tool runs on copies in a scratch directory; the
examples themselves are not changed. Standard library only.

    python3 scripts/render_docs.py [path to kestrova] [output png]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SHEETS = ["sprites-8bit.bmp", "glyphs-4bit.bmp"]
TILE = 16
SCALE = 4
GAP = 24
BACKGROUND = (255, 255, 255)
GRID = (160, 160, 160)


def read_bmp(path):
    """Pixels of a 4- or 8-bit bitmap as rows of RGB tuples, top row first."""
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height = struct.unpack_from("<Iii", data, 14)
    bits = struct.unpack_from("<H", data, 28)[0]
    colours = struct.unpack_from("<I", data, 46)[0] or (1 << bits)
    table = data[14 + header_size:14 + header_size + 4 * colours]
    palette = [(table[i + 2], table[i + 1], table[i]) for i in range(0, len(table), 4)]
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        stored = y if height < 0 else abs(height) - 1 - y
        row = data[offset + stored * stride:offset + (stored + 1) * stride]
        if bits == 8:
            indices = list(row[:width])
        else:
            indices = [(row[x // 2] >> 4) if x % 2 == 0 else (row[x // 2] & 15) for x in range(width)]
        rows.append([palette[i] for i in indices])
    return rows


def enlarge(rows):
    """Each pixel as a SCALE x SCALE block, with a grid line between tiles."""
    out = []
    for y, row in enumerate(rows):
        line = []
        for x, colour in enumerate(row):
            for dx in range(SCALE):
                edge = x % TILE == 0 and dx == 0
                line.append(GRID if edge else colour)
        for dy in range(SCALE):
            if y % TILE == 0 and dy == 0:
                out.append([GRID] * len(line))
            else:
                out.append(list(line))
    return out


def side_by_side(left, right):
    return [l + [BACKGROUND] * GAP + r for l, r in zip(left, right)]


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    tool = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "kestrova"))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "before-after.png")
    scratch = tempfile.mkdtemp(prefix="kestrova-docs-")
    try:
        for name in SHEETS:
            shutil.copy(os.path.join(ROOT, "examples", name), scratch)
        subprocess.run([tool, "*.bmp", str(TILE)], cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        picture = []
        for name in SHEETS:
            before = enlarge(read_bmp(os.path.join(ROOT, "examples", name)))
            after = enlarge(read_bmp(os.path.join(scratch, name)))
            if picture:
                picture += [[BACKGROUND] * len(picture[0])] * GAP
            picture += side_by_side(before, after)
        write_png(output, picture)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
