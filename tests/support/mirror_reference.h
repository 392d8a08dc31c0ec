// The plain exchange of byte pairs, the meaning every mirroring routine must
// keep. Header-only, so that the fuzz targets use it without the test libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Mirrors each run of runBytes from begin over length bytes (a whole number
// of runs): byte i of a run changes places with byte runBytes - 1 - i, both
// with their nibbles exchanged for 4-bit pixels, and a middle byte's nibbles too.
inline void MirrorByBytePairs(std::vector<std::uint8_t>& bytes, std::size_t begin,
                              std::size_t length, std::size_t runBytes, bool fourBit) {
    const auto turn = [fourBit](std::uint8_t byte) {
        return fourBit ? static_cast<std::uint8_t>((byte << 4) | (byte >> 4)) : byte;
    };
    for (std::size_t run = begin; run < begin + length; run += runBytes) {
        std::size_t left = run;
        std::size_t right = run + runBytes - 1;
        for (; left < right; ++left, --right) {
            const std::uint8_t kept = bytes[left];
            bytes[left] = turn(bytes[right]);
            bytes[right] = turn(kept);
        }
        if (left == right) {
            bytes[left] = turn(bytes[left]);
        }
    }
}

// The same for the stored rows of a bitmap: rows rows, stride bytes apart
// from start, each mirrored in its first rowBytes bytes; padding and
// everything else stay as they are.
inline void MirrorRowsByBytePairs(std::vector<std::uint8_t>& bytes, std::size_t start,
                                  std::size_t rows, std::size_t stride, std::size_t rowBytes,
                                  std::size_t runBytes, bool fourBit) {
    for (std::size_t row = 0; row < rows; ++row) {
        MirrorByBytePairs(bytes, start + row * stride, rowBytes, runBytes, fourBit);
    }
}

// Tiles of tilePixels 4-bit pixels, whose edges may fall inside bytes: each
// row's first widthPixels pixels (the left one of a byte in its high nibble)
// exchanged pixel by pixel within each tile; every other nibble stays.
inline void MirrorNibbleRowsByPixels(std::vector<std::uint8_t>& bytes, std::size_t start,
                                     std::size_t rows, std::size_t stride, std::size_t widthPixels,
                                     std::size_t tilePixels) {
    const auto get = [&bytes](std::size_t row, std::size_t pixel) {
        const std::uint8_t byte = bytes[row + pixel / 2];
        return static_cast<std::uint8_t>(pixel % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    const auto set = [&bytes](std::size_t row, std::size_t pixel, std::uint8_t value) {
        std::uint8_t& byte = bytes[row + pixel / 2];
        byte = static_cast<std::uint8_t>(pixel % 2 == 0 ? (byte & 0x0F) | (value << 4)
                                                        : (byte & 0xF0) | value);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t row = start + r * stride;
        for (std::size_t tile = 0; tile + tilePixels <= widthPixels; tile += tilePixels) {
            for (std::size_t i = 0; i < tilePixels / 2; ++i) {
                const std::uint8_t left = get(row, tile + i);
                set(row, tile + i, get(row, tile + tilePixels - 1 - i));
                set(row, tile + tilePixels - 1 - i, left);
            }
        }
    }
}

// Rows flipped in bands of band rows, the plain way: in each band, the
// first row's rowBytes bytes change places with the last's, and so on in;
// where lastNibblePadding, the low nibble of each row's last byte stays.
inline void FlipRowBandsByBytes(std::vector<std::uint8_t>& bytes, std::size_t start,
                                std::size_t rows, std::size_t stride, std::size_t rowBytes,
                                std::size_t band, bool lastNibblePadding) {
    for (std::size_t top = 0; top + band <= rows; top += band) {
        for (std::size_t i = 0; i < band / 2; ++i) {
            const std::size_t upper = start + (top + i) * stride;
            const std::size_t lower = start + (top + band - 1 - i) * stride;
            for (std::size_t b = 0; b < rowBytes; ++b) {
                std::uint8_t& x = bytes[upper + b];
                std::uint8_t& y = bytes[lower + b];
                if (lastNibblePadding && b + 1 == rowBytes) {
                    const std::uint8_t kept = x;
                    x = static_cast<std::uint8_t>((y & 0xF0) | (x & 0x0F));
                    y = static_cast<std::uint8_t>((kept & 0xF0) | (y & 0x0F));
                } else {
                    std::swap(x, y);
                }
            }
        }
    }
}
