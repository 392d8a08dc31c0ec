#include "tile/bitmap_checks.h"

#include "tile/bitmap_layout.h"
#include "tile/int32.h"

namespace {

using namespace bitmap;

// The smallest information header with the width, height, planes, depth and
// compression where we read them; the 12-byte core header keeps other
// fields there.
constexpr std::int64_t kSmallestInfoHeader = kInfoHeaderBytes;

static_assert(kCompressionOffset + 4 == kCheckedHeaderBytes,
              "the last field read ends the bytes read");

// A little-endian field of the headers. A short file may end inside its
// headers; the bytes it lacks read as zero.
std::uint32_t ReadField(const unsigned char* headers, std::uint32_t size, std::uint32_t offset,
                        std::uint32_t bytes) {
    std::uint32_t value = 0;
    for (std::uint32_t i = bytes; i-- > 0;) {
        const std::uint32_t at = offset + i;
        value = (value << 8) | (at < size ? headers[at] : 0u);
    }
    return value;
}

std::int64_t ReadSigned(const unsigned char* headers, std::uint32_t size, std::uint32_t offset) {
    return ToSigned32(ReadField(headers, size, offset, 4));
}

}  // namespace

BitmapVerdict CheckBitmap(const unsigned char* headers, std::uint32_t size, const Job& job,
                          PixelRows* rows) {
    const std::int32_t tileWidth = job.tileWidth;
    if (ReadField(headers, size, kTypeOffset, 2) != kSignature ||
        ReadField(headers, size, kFileSizeOffset, 4) != size) {
        return BitmapVerdict::InvalidFormat;
    }
    if (ReadField(headers, size, kCompressionOffset, 4) != 0) {
        return BitmapVerdict::Compressed;
    }
    const std::uint32_t bitCount = ReadField(headers, size, kBitCountOffset, 2);
    if (ReadField(headers, size, kPlanesOffset, 2) != 1 || (bitCount != 4 && bitCount != 8)) {
        return BitmapVerdict::NotFourOrEightBit;
    }
    // Everything from here on in 64 bits: widths near 2^31, 2^31 rows and
    // header sizes near 2^32 neither wrap nor turn negative.
    //
    // Pixels that start inside the headers (or before the file) would have
    // the mirroring overwrite them; V4 and V5 headers are longer than 40.
    const std::int64_t infoSize = ReadField(headers, size, kInfoSizeOffset, 4);
    const std::int64_t start = ReadSigned(headers, size, kPixelOffsetOffset);
    if (infoSize < kSmallestInfoHeader || start < kFileHeaderBytes + infoSize) {
        return BitmapVerdict::InvalidFormat;
    }
    // A negative height only says that the rows are stored top-down.
    const std::int64_t width = ReadSigned(headers, size, kWidthOffset);
    const std::int64_t height = ReadSigned(headers, size, kHeightOffset);
    if (width <= 0 || height == 0) {
        return BitmapVerdict::InvalidFormat;
    }
    // The driver passes widths of 2 and more; anything else has no tile row
    // to cut and is refused rather than divided by.
    if (tileWidth < 2 || width % tileWidth != 0) {
        return BitmapVerdict::NotWholeTiles;
    }
    const std::int64_t rowCount = height < 0 ? -height : height;
    // A height given is the tiles' too: a sheet of other rows is the wrong
    // sheet, or the wrong size was typed. A bottom-up sheet's bands of that
    // many rows from its first stored row are then its tiles from the top.
    const std::int32_t tileHeight = job.tileHeight;
    if (tileHeight < 0 || (tileHeight > 0 && rowCount % tileHeight != 0)) {
        return BitmapVerdict::NotWholeTileRows;
    }
    const std::int64_t stride = (width * bitCount + 31) / 32 * 4;
    if (start + rowCount * stride > static_cast<std::int64_t>(size)) {
        return BitmapVerdict::InvalidFormat;
    }
    // Every value now lies within the file, which is under 4 GiB.
    // 4-bit tiles of an odd width end inside a byte: two of them end on a
    // byte's edge, and a row of an odd width ends inside its last byte.
    const bool fourBit = bitCount == 4;
    const bool oddNibbles = fourBit && tileWidth % 2 != 0;
    const std::int64_t runBytes = !fourBit || oddNibbles ? tileWidth : tileWidth / 2;
    *rows = PixelRows{static_cast<std::uint32_t>(start),
                      static_cast<std::uint32_t>(stride),
                      static_cast<std::uint32_t>((width * bitCount + 7) / 8),
                      static_cast<std::uint32_t>(rowCount),
                      static_cast<std::uint32_t>(runBytes),
                      fourBit,
                      static_cast<std::uint32_t>(oddNibbles ? tileWidth : 0),
                      job.transform == Transform::MirrorTiles ? 0u
                                                              : static_cast<std::uint32_t>(tileHeight),
                      job.transform != Transform::FlipTiles,
                      fourBit && width % 2 != 0};
    return BitmapVerdict::Accepted;
}
