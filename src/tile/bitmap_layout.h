// Where the fields of a bitmap's headers lie, named once for the checks, the
// tests' fixtures, the fuzzers and the benchmarks: the file header (14
// bytes), then the information header (its size first: 40 bytes, 108 for a
// V4 header, 124 for a V5 one), then the palette, 4 bytes an entry, then,
// where the file header's pixel offset says, the rows. Every field is
// little-endian.
#pragma once

#include <cstdint>

namespace bitmap {

constexpr std::uint32_t kSignature = 0x4D42;  // "BM", read as a 16-bit field

// The file header.
constexpr std::uint32_t kTypeOffset = 0;         // 16 bits: kSignature
constexpr std::uint32_t kFileSizeOffset = 2;     // 32 bits: the file's size
constexpr std::uint32_t kPixelOffsetOffset = 10; // 32 bits: where the rows begin
constexpr std::uint32_t kFileHeaderBytes = 14;

// The information header, from its own first byte on.
constexpr std::uint32_t kInfoSizeOffset = 14;     // 32 bits: the header's size
constexpr std::uint32_t kWidthOffset = 18;        // 32 bits, signed: pixels
constexpr std::uint32_t kHeightOffset = 22;       // 32 bits, signed: rows, negative top-down
constexpr std::uint32_t kPlanesOffset = 26;       // 16 bits: 1
constexpr std::uint32_t kBitCountOffset = 28;     // 16 bits: bits a pixel
constexpr std::uint32_t kCompressionOffset = 30;  // 32 bits: 0 for none
constexpr std::uint32_t kImageSizeOffset = 34;    // 32 bits: the rows' bytes, or 0
constexpr std::uint32_t kColorsUsedOffset = 46;   // 32 bits: palette entries, 0 for all
// A V5 header's colour space and its embedded profile, after the rows.
constexpr std::uint32_t kV5ColorSpaceOffset = kInfoSizeOffset + 56;   // 'MBED': embedded
constexpr std::uint32_t kV5ProfileDataOffset = kInfoSizeOffset + 112; // from the info header
constexpr std::uint32_t kV5ProfileSizeOffset = kInfoSizeOffset + 116;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kV5HeaderBytes = 124;

// The palette, after the information header: blue, green, red, 0.
constexpr std::uint32_t kPaletteEntryBytes = 4;

// The headers of the plainest sheet: file header and a 40-byte information
// header, the palette after them.
constexpr std::uint32_t kPlainHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;

}  // namespace bitmap
