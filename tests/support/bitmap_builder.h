// Test bitmaps: built from pixel values, read back by pixel, and mirrored
// tile by tile at the pixel level, independently of how the tool works.
#pragma once

#include "tile/job.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct SheetShape {
    int bits;               // 4 or 8
    int width;              // pixels
    int height;             // rows
    bool topDown;           // stored with a negative height, first row on top
    int infoSize = 40;      // 124 for a V5 header
    int bytesAfterRows = 0; // such as a colour profile, stored after the last row
};

// Bytes in one stored row, padding to a multiple of 4 included.
int RowStride(int bits, int width);

// A complete palettized bitmap file with a full palette; pixel(x, y) gives
// each pixel's index, y counted from the top of the image. Row padding and
// the bytes after the rows hold values of their own, none zero, so that a
// byte moved or changed there shows.
Bytes MakeSheet(const SheetShape& shape, const std::function<int(int x, int y)>& pixel);

// count bytes drawn from random, repeatably for the seed.
Bytes RandomBytes(std::size_t count, unsigned seed);

// A sheet of pixels drawn from random, every index of the palette possible.
Bytes MakeRandomSheet(const SheetShape& shape, std::mt19937& random);

// The pixel at (x, y), y from the top, decoded from the file's own headers.
int PixelAt(const Bytes& file, int x, int y);

// The sheet with every tileWidth-wide tile mirrored left for right, pixel by pixel.
Bytes MirrorTilesByPixel(const Bytes& file, int tileWidth);

// The same for any job, pixel by pixel from the image's own geometry: each
// tile of job.tileWidth x job.tileHeight pixels, from the image's top left,
// mirrored left for right, flipped top to bottom, or both (a half turn);
// every other byte as it was.
Bytes TransformTilesByPixel(const Bytes& file, const Job& job);

// Headers and a palette of zero entries, followed by pixelBytes zero bytes as
// one stored row: the width is as many pixels as they hold, the height 1.
// The palette has paletteEntries entries: by default as many as the depth
// has colours (16 or 256; none above 8 bits); 0 only where a case is about
// a file without one. bfSize is the file's size and bfOffBits where the
// row begins, after the palette.
constexpr int kFullPalette = -1;
Bytes MakeRawBitmap(int bits, int pixelBytes, int paletteEntries = kFullPalette);

// The first pixelStart bytes of an 8-bit bitmap of fileSize bytes, too large
// to build whole: the headers, bfSize the low 32 bits of fileSize, bfOffBits
// pixelStart, and zero bytes up to there. Its rows are width bytes (a
// multiple of 4), as many as fit after pixelStart.
Bytes MakeHeadersOfLargeBitmap(std::uint64_t fileSize, std::uint32_t pixelStart,
                               std::uint32_t width);

void PutLe16(Bytes& file, std::size_t offset, std::uint16_t value);
void PutLe32(Bytes& file, std::size_t offset, std::uint32_t value);
std::uint32_t GetLe32(const Bytes& file, std::size_t offset);
