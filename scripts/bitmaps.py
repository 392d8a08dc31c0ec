"""Writing palettized BMP files, for the scripts that make the examples, the
benchmark's sheets and the fuzz targets' seeds. Standard library only.

    import bitmaps
    data = bitmaps.from_pixels(8, rows, palette)        # rows of indices, top row first
    head = bitmaps.headers(8, 16384, 16384, grey)       # then write the pixel bytes yourself
    seed = bitmaps.bitmap(8, 6, 3, info_size=124, after=profile)
"""

import struct


def row_stride(bits, width):
    """Bytes in one stored row: the pixels, rounded up to a multiple of 4."""
    return (width * bits + 31) // 32 * 4


def grey_palette(bits):
    """(r, g, b) for each index, black to white."""
    colours = 1 << bits
    return [(i * 255 // (colours - 1),) * 3 for i in range(colours)]


def headers(bits, width, height, palette=None, pixel_bytes=None, *, offset=None, file_size=None,
            planes=1, compression=0, info_size=40):
    """The file header, the information header (info_size bytes; a 12-byte
    core header keeps the same fields at the same places) and the palette.
    pixel_bytes is what follows them, padded rows by default; offset and
    file_size, when given, are written instead of the true ones."""
    palette = grey_palette(bits) if palette is None else palette
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    if pixel_bytes is None:
        pixel_bytes = row_stride(bits, width) * abs(height)
    start = 14 + info_size + len(table)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, planes, bits, compression,
                       pixel_bytes, 2835, 2835, len(palette), 0)
    info += bytes(max(info_size - 40, 0))
    head = struct.pack("<2sIHHi", b"BM", start + pixel_bytes if file_size is None else file_size,
                       0, 0, start if offset is None else offset)
    return head + info + table


def bitmap(bits, width, height, pixels=None, palette=None, after=b"", **fields):
    """A whole file: headers, the stored rows (pixels, or bytes that count up
    when not given) and after, such as a colour profile. fields go to
    headers()."""
    if pixels is None:
        pixels = bytes(i % 251 for i in range(row_stride(bits, width) * abs(height)))
    return headers(bits, width, height, palette, len(pixels) + len(after), **fields) + pixels + after


def from_pixels(bits, rows, palette):
    """A bottom-up file from rows of palette indices, the top row first."""
    width = len(rows[0])
    stride = row_stride(bits, width)
    stored = bytearray()
    for values in reversed(rows):
        row = bytearray(stride)
        for x, value in enumerate(values):
            if bits == 8:
                row[x] = value
            elif x % 2 == 0:
                row[x // 2] |= value << 4
            else:
                row[x // 2] |= value
        stored += row
    return bitmap(bits, width, len(rows), bytes(stored), palette)
