// Deciding whether a mapped file is a bitmap whose tiles can be mirrored.
#pragma once

#include <cstdint>

// Where the pixels are, and how they are cut into tile rows.
struct PixelSpan {
    std::int64_t start;     // offset of the first pixel byte in the file
    std::int64_t length;    // bytes from start to the end of the file; negative past the end
    std::uint32_t runBytes; // bytes in one row of one tile
    bool fourBit;           // two pixels a byte, the left one in the high nibble
};

// Checks the headers of the file in view (size bytes) for the tile width.
// On success fills span and returns true; otherwise reports the reason on
// standard output and returns false. Reads nothing outside the file and
// writes nothing.
bool CheckBitmap(const unsigned char* view, std::uint32_t size, std::int32_t tileWidth,
                 PixelSpan* span);
