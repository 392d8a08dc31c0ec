// Deciding whether a mapped file is a bitmap whose tiles can be mirrored
// exactly, and where its pixel rows lie. Pure: reads the headers, writes
// nothing and prints nothing; the caller turns a refusal into its message.
#pragma once

#include <cstdint>

#include "tile/job.h"

// Why a file is refused, in the order the checks are made; Accepted when
// every check passed.
enum class BitmapVerdict {
    Accepted,
    InvalidFormat,      // not BM, a size that is not the file's, headers or rows that do not fit
    Compressed,         // any compression
    NotFourOrEightBit,  // not 4 or 8 bits a pixel, or not one plane
    NotWholeTiles,      // the image's width is not a whole number of tiles
    NotWholeTileRows,   // a tile height was given, and the image's height is not a whole number of them
};

// The stored pixel rows of an accepted file. Every value fits the file:
// start + (rows - 1) * stride + rowBytes <= the file's size.
struct PixelRows {
    std::uint32_t start;     // offset of the first stored row's first byte
    std::uint32_t stride;    // bytes from one stored row to the next, padding included
    std::uint32_t rowBytes;  // pixel bytes at the start of each row; the rest is padding
    std::uint32_t rows;      // stored rows, bottom-up or top-down alike
    std::uint32_t runBytes;  // bytes in one row of one tile; rowBytes is a multiple of it
    bool fourBit;            // two pixels a byte, the left one in the high nibble
    // 4-bit tiles of an odd width, whose edges fall inside bytes: their
    // pixels (0 otherwise). runBytes is then the bytes of two tiles, which
    // end on a byte's edge; rowBytes holds the last pixel's byte, whose low
    // nibble is padding where a row has an odd number of tiles.
    std::uint32_t oddNibbleTile = 0;
    // Rows of a tile, where the tiles are turned top to bottom (0 where
    // they are not): rows is a whole number of them, and in each band of
    // that many the first row changes places with the last, and so on in.
    std::uint32_t flipRows = 0;
    // Whether each row's runs are mirrored (false for the flip alone).
    bool mirrorRuns = true;
    // A 4-bit row of an odd number of pixels: the low nibble of its last
    // byte is padding, which stays with its row when rows change places.
    bool lastNibblePadding = false;
};

// The checks read the first this many bytes of a file and nothing after.
constexpr std::uint32_t kCheckedHeaderBytes = 34;

// Checks the headers of a file of size bytes for the job (its transform,
// its tile width and, where given, height).
// headers holds the file's first bytes: the whole file, or at least
// kCheckedHeaderBytes. Accepted fills rows; any other verdict leaves it as
// it was. Reads nothing past the file's end or the first
// kCheckedHeaderBytes.
BitmapVerdict CheckBitmap(const unsigned char* headers, std::uint32_t size, const Job& job,
                          PixelRows* rows);
