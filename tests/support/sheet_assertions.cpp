/*
 * Compares a mirrored bitmap with the expected bytes from MirrorTilesByPixel and reports the first
 * difference, with PlaceOf naming its region.
 */
#include "support/sheet_assertions.h"
#include "tile/bitmap_layout.h"

#include <cstdlib>

namespace {

// Where a byte of a bitmap lies, for failure messages.
std::string PlaceOf(const Bytes& file, std::size_t at) {
    const std::size_t pixelsStart = GetLe32(file, bitmap::kPixelOffsetOffset);
    if (at < pixelsStart) {
        return "header or palette";
    }
    const int bits = file[bitmap::kBitCountOffset];
    const int width = static_cast<int>(GetLe32(file, bitmap::kWidthOffset));
    // The height is negative for top-down sheets; only the number of rows matters here.
    const std::size_t rows = static_cast<std::size_t>(std::abs(static_cast<int>(GetLe32(file, bitmap::kHeightOffset))));
    const std::size_t stride = static_cast<std::size_t>(RowStride(bits, width));
    const std::size_t offset = at - pixelsStart;
    if (offset >= rows * stride) {
        return "after the rows";
    }
    const std::size_t column = offset % stride;
    // An 8-bit row 18 pixels wide has a stride of 20, so columns 18 and 19 are padding.
    return "stored row " + std::to_string(offset / stride) +
           (column < static_cast<std::size_t>(width) * bits / 8 ? ", pixel byte " : ", padding byte ") +
           std::to_string(column);
}

}  // namespace

testing::AssertionResult TilesMirrored(const Bytes& before, const Bytes& after, int tileWidth) {
    // Equal sizes come first, since the loop indexes both buffers with the same position.
    if (after.size() != before.size()) {
        return testing::AssertionFailure()
               << "size changed from " << before.size() << " to " << after.size();
    }
    const Bytes expected = MirrorTilesByPixel(before, tileWidth);
    for (std::size_t at = 0; at < expected.size(); ++at) {
        if (after[at] != expected[at]) {
            // The place is worked out from before, so a header damaged in after cannot misplace
            // it.
            return testing::AssertionFailure()
                   << "byte " << at << " (" << PlaceOf(before, at) << ") is "
                   << int{after[at]} << ", expected " << int{expected[at]} << " (was "
                   << int{before[at]} << ")";
        }
    }
    return testing::AssertionSuccess();
}
