#include "tile/bitmap_checks.h"

#include "runtime/console.h"
#include "tile/int32.h"

namespace {

constexpr std::uint32_t kBitmapSignature = 0x4D42;  // "BM"
// File header and information header; pixels cannot start inside them.
constexpr std::int64_t kHeadersSize = 54;

constexpr std::uint32_t kTypeOffset = 0;
constexpr std::uint32_t kFileSizeOffset = 2;
constexpr std::uint32_t kPixelOffsetOffset = 10;
constexpr std::uint32_t kPlanesOffset = 26;
constexpr std::uint32_t kBitCountOffset = 28;
constexpr std::uint32_t kCompressionOffset = 30;

// A little-endian field of the header. A short file may end inside its
// headers; the bytes it lacks read as zero, as the rest of a mapped page does.
std::uint32_t ReadField(const unsigned char* view, std::uint32_t size, std::uint32_t offset,
                        std::uint32_t bytes) {
    std::uint32_t value = 0;
    for (std::uint32_t i = bytes; i-- > 0;) {
        const std::uint32_t at = offset + i;
        value = (value << 8) | (at < size ? view[at] : 0u);
    }
    return value;
}

}  // namespace

bool CheckBitmap(const unsigned char* view, std::uint32_t size, std::int32_t tileWidth,
                 PixelSpan* span) {
    if (ReadField(view, size, kTypeOffset, 2) != kBitmapSignature ||
        ReadField(view, size, kFileSizeOffset, 4) != size) {
        ReportFailure("Error: Invalid bitmap format detected : ");
        return false;
    }
    if (ReadField(view, size, kCompressionOffset, 4) != 0) {
        ReportFailure("Error: Bitmap unsupported RLE compression is enabled : ");
        return false;
    }
    const std::uint32_t bitCount = ReadField(view, size, kBitCountOffset, 2);
    if (ReadField(view, size, kPlanesOffset, 2) != 1 || (bitCount != 4 && bitCount != 8)) {
        ReportFailure("Error: Bitmap is not in a 4/8-bit, single-planed format : ");
        return false;
    }
    // Pixels that start inside the headers or before the file would have the
    // mirroring overwrite the headers or memory outside the file.
    const std::int64_t start = ToSigned32(ReadField(view, size, kPixelOffsetOffset, 4));
    if (start < kHeadersSize) {
        ReportFailure("Error: Invalid bitmap format detected : ");
        return false;
    }
    // Worked out in 64 bits: sizes of 2 GiB and more stay positive. A start
    // past the end gives a negative length, accepted when it is a whole number
    // of runs; nothing is mirrored then.
    const bool fourBit = bitCount == 4;
    const std::int64_t runBytes = fourBit ? tileWidth / 2 : tileWidth;
    const std::int64_t length = static_cast<std::int64_t>(size) - start;
    // The driver passes even widths of 2 and more; a narrower one has no tile
    // row to cut, and is refused here rather than divided by.
    if (runBytes < 1 || length % runBytes != 0) {
        ReportFailure(
            "Error: Bitmap dimension size must be an even multiple of tile width specified (%d): ",
            tileWidth);
        return false;
    }
    *span = PixelSpan{start, length, static_cast<std::uint32_t>(runBytes), fourBit};
    return true;
}
