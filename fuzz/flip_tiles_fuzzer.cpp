// FlipTiles on any file bytes with any job. The input is the job, nine
// bytes: the transform (its value modulo three: the mirror, the flip, the
// half turn), the tile width and the tile height (0 for none), each four
// bytes little-endian; then the file. The file lies in a block of exactly
// its size, so the address sanitizer sees any access outside it.
//
// What must hold: a refused file is unchanged; an accepted one describes
// rows that lie after its headers and inside the file, whole tiles wide and
// (where a height was given) high, differs from the original only in the
// pixel bytes of those rows, and there equals a plain exchange of rows in
// bands and of byte pairs row by row (of pixels, for 4-bit tiles of an odd
// width); the same job again gives back the original.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/mirror_reference.h"
#include "tile/flip_tiles.h"
#include "tile/bitmap_layout.h"

namespace {

std::uint32_t Le32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A header field, with the bytes a short file lacks read as zero.
std::uint32_t Field(const std::vector<std::uint8_t>& file, std::size_t offset, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        value = value << 8 | (offset + i < file.size() ? file[offset + i] : 0u);
    }
    return value;
}

std::int64_t Signed(std::uint32_t value) {
    return value < 0x80000000u ? static_cast<std::int64_t>(value)
                               : static_cast<std::int64_t>(value) - 0x100000000ll;
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kJobBytes = 9;
    if (size < kJobBytes || size - kJobBytes > UINT32_MAX) {
        return 0;
    }
    const Transform transform = static_cast<Transform>(data[0] % 3);
    const std::int32_t tileWidth = static_cast<std::int32_t>(Le32(data + 1));
    std::int32_t tileHeight = static_cast<std::int32_t>(Le32(data + 5));
    // The command line gives a flip a height of at least 1, and none to a
    // mirror that was given none.
    if (tileHeight < 0 || (tileHeight == 0 && transform != Transform::MirrorTiles)) {
        tileHeight = 1;
    }
    const Job job{transform, tileWidth, tileHeight};
    const std::vector<std::uint8_t> original(data + kJobBytes, data + size);
    const std::size_t fileSize = original.size();

    std::uint8_t* view = static_cast<std::uint8_t*>(std::malloc(fileSize == 0 ? 1 : fileSize));
    std::copy(original.begin(), original.end(), view);
    const FileView inMemory{INVALID_HANDLE_VALUE, view, static_cast<DWORD>(fileSize)};
    const bool accepted = FlipTiles(inMemory, job);
    const std::vector<std::uint8_t> once(view, view + fileSize);

    if (!accepted) {
        Require(once == original, "a refused file was changed");
    } else {
        const std::int64_t start = Signed(Field(original, bitmap::kPixelOffsetOffset, 4));
        const std::int64_t infoSize = Field(original, bitmap::kInfoSizeOffset, 4);
        const std::int64_t width = Signed(Field(original, bitmap::kWidthOffset, 4));
        const std::int64_t height = Signed(Field(original, bitmap::kHeightOffset, 4));
        const std::int64_t bits = Field(original, bitmap::kBitCountOffset, 2);
        Require(infoSize >= bitmap::kInfoHeaderBytes && start >= bitmap::kFileHeaderBytes + infoSize,
                "pixels accepted inside the headers or before the file");
        Require(width > 0 && height != 0 && tileWidth >= 2 && width % tileWidth == 0,
                "a sheet accepted that is not a whole number of tiles wide");
        const std::int64_t rows = height < 0 ? -height : height;
        Require(tileHeight == 0 || rows % tileHeight == 0,
                "a sheet accepted that is not a whole number of tiles high");
        const std::int64_t stride = (width * bits + 31) / 32 * 4;
        Require(start + rows * stride <= static_cast<std::int64_t>(fileSize),
                "rows accepted that run past the end of the file");
        std::vector<std::uint8_t> expected = original;
        const std::size_t rowBytes = static_cast<std::size_t>((width * bits + 7) / 8);
        if (transform != Transform::MirrorTiles) {
            FlipRowBandsByBytes(expected, static_cast<std::size_t>(start),
                                static_cast<std::size_t>(rows), static_cast<std::size_t>(stride),
                                rowBytes, static_cast<std::size_t>(tileHeight),
                                bits == 4 && width % 2 != 0);
        }
        if (transform == Transform::FlipTiles) {
            // The rows alone change places.
        } else if (bits == 4 && tileWidth % 2 != 0) {
            MirrorNibbleRowsByPixels(expected, static_cast<std::size_t>(start),
                                     static_cast<std::size_t>(rows), static_cast<std::size_t>(stride),
                                     static_cast<std::size_t>(width),
                                     static_cast<std::size_t>(tileWidth));
        } else {
            MirrorRowsByBytePairs(expected, static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(rows), static_cast<std::size_t>(stride),
                                  static_cast<std::size_t>(width * bits / 8),
                                  static_cast<std::size_t>(tileWidth * bits / 8), bits == 4);
        }
        Require(once == expected, "bytes differ from the plain exchange of rows and pixels");
        Require(FlipTiles(inMemory, job), "a turned file was refused");
        Require(std::equal(view, view + fileSize, original.begin()),
                "the same job twice did not give back the original");
    }
    std::free(view);
    return 0;
}
