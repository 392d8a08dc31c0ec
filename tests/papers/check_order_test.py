#!/usr/bin/env python3
"""The papers' table of the order in which a sheet's conditions are checked holds as the tool
checks them: each condition, failed alone, gives the message its row names, and a sheet that fails
two neighbouring conditions gives the message of the one the table lists first.

    check_order_test.py --tool build/kestrova --root .
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import bitmaps  # noqa: E402  (found through the path above)

TILE = 16
# The tiles' height the sheets are checked at (the size given as 16x2):
# the sheets are 4 rows high.
TILE_ROWS = 2

# How to fail each condition the table names, by the condition's first words; each takes the
# keyword arguments of bitmaps.headers (and "cut": bytes to cut off the end) and changes them.
FAILURES = {
    "`BM` and the file size": lambda s: s.update(file_size=3),
    "uncompressed": lambda s: s.update(compression=1),
    "one plane, 4 or 8 bits": lambda s: s.update(bits=24),
    "header size, pixels after the headers": lambda s: s.update(offset=20),
    "width above 0, height not 0": lambda s: s.update(height=0),
    "whole tiles": lambda s: s.update(width=40),
    "whole tiles of the height given": lambda s: s.update(height=5),
    # The header claims two rows more than the file holds (a whole tile
    # more), its size told true.
    "the rows are in the file": lambda s: s.update(claimed_rows=2),
}


def table(root):
    """The rows of the table in docs/usage.md, in order: (condition, message)."""
    with open(os.path.join(root, "docs", "usage.md"), encoding="utf-8") as paper:
        text = paper.read()
    start = text.index("the first that fails is the one reported, in this order:")
    rows = []
    for line in text[start:].splitlines()[1:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if cells[0] in ("condition", "---"):
            continue
        message = re.fullmatch(r"`(.*)`", cells[1])
        rows.append((cells[0], message.group(1) if message else cells[1]))
    return rows


def sheet(failed):
    """A sheet of 8-bit pixels, 32 x 4, that fails the conditions named, and no other: the file size
    in its header is always the size of the file, but where that is the condition failed."""
    settings = {"bits": 8, "width": 32, "height": 4}
    for condition in failed:
        FAILURES[condition](settings)
    bits = settings.pop("bits")
    width = settings.pop("width")
    height = settings.pop("height")
    claimed = height + settings.pop("claimed_rows", 0) if height else 0
    pixel_bytes = bitmaps.row_stride(bits, width) * abs(height)
    head = bitmaps.headers(bits, width, claimed, bitmaps.grey_palette(8), pixel_bytes, **settings)
    return head + bytes(pixel_bytes)


def reported(tool, data):
    """The tool's error line for a sheet of these bytes, and whether the sheet stayed as it was."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "a.bmp")
        with open(path, "wb") as out:
            out.write(data)
        run = subprocess.run([tool, "a.bmp", f"{TILE}x{TILE_ROWS}"], cwd=scratch, capture_output=True,
                             text=True, check=False)
        with open(path, "rb") as back:
            untouched = back.read() == data
    errors = [line for line in run.stdout.splitlines() if line.startswith("Error: ")]
    return (errors[0] if errors else run.stdout), untouched


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    rows = table(args.root)
    failures = []
    if [condition for condition, _ in rows] != list(FAILURES):
        failures.append(f"the table's conditions are {[c for c, _ in rows]}; this test knows "
                        f"{list(FAILURES)}")
    else:
        cases = [([condition], message) for condition, message in rows]
        # Two neighbours failed at once: the one listed first is reported.
        cases += [([first[0], second[0]], first[1]) for first, second in zip(rows, rows[1:])]
        for failed, message in cases:
            expected = message.replace("(N)", f"({TILE})").replace("(H)", f"({TILE_ROWS})").rstrip()
            line, untouched = reported(tool, sheet(failed))
            if line.rstrip() != expected:
                failures.append(f"failing {' and '.join(failed)}: the tool said {line!r}, "
                                f"the table says {expected!r}")
            if not untouched:
                failures.append(f"failing {' and '.join(failed)}: the sheet was changed")
    for failure in failures:
        print(failure)
    print(f"{len(rows)} conditions, {'failed' if failures else 'held'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
