#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/.

Run it again after changing it: python3 fuzz/make_seeds.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def bitmap(bits, width, height, offset=None, size=None, planes=1, compression=0, pixels=None,
           info_size=40, after=b''):
    """A palettized bitmap; its pixel bytes count up unless given. A
    negative height stores the rows top-down; after follows the rows."""
    stride = (width * bits + 31) // 32 * 4
    palette = (1 << bits) * 4
    headers = 14 + info_size
    start = headers + palette if offset is None else offset
    data = bytes(i % 251 for i in range(stride * abs(height))) if pixels is None else pixels
    data += after
    total = headers + palette + len(data)
    info = struct.pack('<IiiHHIIiiII', info_size, width, height, planes, bits, compression,
                       len(data), 2835, 2835, 1 << bits, 0)
    # A shorter header (the 12-byte core one) keeps the same fields here,
    # which is what the checks must not be fooled by.
    info += bytes(max(info_size - 40, 0))
    head = b'BM' + struct.pack('<IHHi', total if size is None else size, 0, 0, start)
    return head + info + bytes(palette) + data


def flip_input(width, file):
    return struct.pack('<i', width) + file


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
