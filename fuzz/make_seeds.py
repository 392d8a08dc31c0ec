#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

Run it again after changing it: python3 fuzz/make_seeds.py
"""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / 'scripts'))
import bitmaps  # noqa: E402  (found through the path above)


def bitmap(bits, width, height, offset=None, size=None, planes=1, compression=0, info_size=40,
           after=b''):
    """A palettized bitmap whose pixel bytes count up, with the fields given."""
    return bitmaps.bitmap(bits, width, height, after=after, offset=offset, file_size=size,
                          planes=planes, compression=compression, info_size=info_size)


MIRROR, FLIP, TURN = 0, 1, 2


def flip_input(width, file, transform=MIRROR, height=0):
    """The job (transform, tile width, tile height) and the file."""
    return struct.pack('<Bii', transform, width, height) + file


def main():
    seeds = {
        'flip_tiles': {
            'eight-bit-16': flip_input(16, bitmap(8, 32, 4)),
            'eight-bit-6': flip_input(6, bitmap(8, 24, 3)),
            'four-bit-8': flip_input(8, bitmap(4, 32, 4)),
            'four-bit-2': flip_input(2, bitmap(4, 8, 2)),
            'four-bit-6': flip_input(6, bitmap(4, 24, 2)),
            'padded-eight-bit-6': flip_input(6, bitmap(8, 6, 3)),
            'padded-four-bit-10': flip_input(10, bitmap(4, 10, 3)),
            'top-down': flip_input(6, bitmap(8, 18, -2)),
            'v5-profile-after-rows': flip_input(
                6, bitmap(8, 18, 2, info_size=124, after=b'\x9e' * 40)),
            'core-header': flip_input(4, bitmap(8, 4, 1, info_size=12)),
            'offset-at-end': flip_input(4, bitmap(8, 4, 1, offset=54 + 1024 + 4)),
            'offset-past-end': flip_input(4, bitmap(8, 4, 1, offset=54 + 1024 + 8)),
            'offset-in-headers': flip_input(4, bitmap(8, 4, 1, offset=20)),
            'offset-negative': flip_input(4, bitmap(8, 4, 1, offset=-4)),
            'rle': flip_input(8, bitmap(8, 8, 2, compression=1)),
            'two-planes': flip_input(8, bitmap(8, 8, 2, planes=2)),
            'size-off-by-one': flip_input(8, bitmap(8, 8, 2, size=54 + 1024 + 15)),
            'short': flip_input(8, b'BM\x1a\x00\x00\x00' + bytes(20)),
            'wide-tile': flip_input(0x7FFFFFFE, bitmap(8, 8, 2)),
            'flip-eight-bit-16x2': flip_input(16, bitmap(8, 32, 4), FLIP, 2),
            'turn-four-bit-8x4': flip_input(8, bitmap(4, 32, 4), TURN, 4),
            'turn-odd-four-bit-5x3': flip_input(5, bitmap(4, 15, 6), TURN, 3),
            'flip-top-down-odd-rows': flip_input(6, bitmap(8, 18, -3), FLIP, 3),
            'mirror-height-not-whole': flip_input(8, bitmap(8, 16, 5), MIRROR, 2),
        },
        'command_line': {
            'plain': b'p a b',
            'quoted-program': b'"C:\\my tools\\p.exe" "x y.bmp" 8',
            'quote-inside': b'p "a b"c d',
            'quote-late': b'p a"b c"',
            'unterminated': b'p "unterminated x',
            'program-unterminated': b'"noend',
            'tabs': b'p\t\t"',
            'many': b'p' + b' w' * 200,
        },
        'parse_decimal': {
            'plain': b'16',
            'blanks-sign-suffix': b'  +16px',
            'wraps': b'4294967298',
            'negative': b'-2147483648',
            'no-digits': b'px',
        },
    }
    for target, inputs in seeds.items():
        directory = HERE / 'corpus' / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in inputs.items():
            (directory / name).write_bytes(data)


if __name__ == '__main__':
    main()
