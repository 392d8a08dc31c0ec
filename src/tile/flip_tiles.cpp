#include "tile/flip_tiles.h"

#include "tile/bitmap_checks.h"
#include "tile/mirror.h"

bool FlipTiles(unsigned char* view, std::uint32_t size, std::int32_t tileWidth) {
    PixelSpan span;
    if (!CheckBitmap(view, size, tileWidth, &span)) {
        return false;
    }
    // A span past the end of the file is empty: there is nothing to mirror.
    if (span.length > 0) {
        MirrorRuns(view + span.start, static_cast<std::uint32_t>(span.length), span.runBytes,
                   span.fourBit);
    }
    return true;
}
