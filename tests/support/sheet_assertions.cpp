#include "support/sheet_assertions.h"

#include <algorithm>
#include <cstdlib>

testing::AssertionResult TilesMirrored(const Bytes& before, const Bytes& after, int tileWidth) {
    if (after.size() != before.size()) {
        return testing::AssertionFailure()
               << "size changed from " << before.size() << " to " << after.size();
    }
    const std::size_t pixelsStart = GetLe32(before, 10);
    if (!std::equal(before.begin(), before.begin() + pixelsStart, after.begin())) {
        return testing::AssertionFailure() << "headers or palette changed";
    }
    const Bytes expected = MirrorTilesByPixel(before, tileWidth);
    const int width = static_cast<int>(GetLe32(before, 18));
    const int height = std::abs(static_cast<int>(GetLe32(before, 22)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PixelAt(after, x, y) != PixelAt(expected, x, y)) {
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << PixelAt(after, x, y)
                       << ", expected " << PixelAt(expected, x, y);
            }
        }
    }
    return testing::AssertionSuccess();
}
