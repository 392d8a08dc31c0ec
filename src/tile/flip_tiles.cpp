#include "tile/flip_tiles.h"

#include "platform/view_pages.h"
#include "runtime/console.h"
#include "tile/bitmap_checks.h"
#include "tile/mirror.h"

namespace {

// What the user is told for each refusal, in the order of BitmapVerdict.
// The dimension message shows the tile width in pixels.
constexpr const char* kRefusalMessages[] = {
    nullptr,
    "Error: Invalid bitmap format detected : ",
    "Error: Bitmap unsupported RLE compression is enabled : ",
    "Error: Bitmap is not in a 4/8-bit, single-planed format : ",
    "Error: Bitmap dimension size must be an even multiple of tile width specified (%d): ",
};
static_assert(sizeof kRefusalMessages / sizeof kRefusalMessages[0] ==
                  static_cast<unsigned>(BitmapVerdict::NotWholeTiles) + 1,
              "one message for every refusal");

}  // namespace

bool FlipTiles(const FileView& view, std::int32_t tileWidth, volatile bool* storing) {
    const std::uint32_t size = view.size;
    // The headers are read into a copy, without touching the view's pages:
    // nothing is faulted in before the file has passed.
    unsigned char headers[kCheckedHeaderBytes] = {};
    if (!CopyFromView(view, 0, headers, size < kCheckedHeaderBytes ? size : kCheckedHeaderBytes)) {
        ReportFailure("Error: File mapping failed : ");
        return false;
    }
    PixelRows rows;
    const BitmapVerdict verdict = CheckBitmap(headers, size, tileWidth, &rows);
    if (verdict != BitmapVerdict::Accepted) {
        // A refusal is the tool's own finding: the message alone, whatever
        // code an earlier call may have left pending.
        ReportFailureWithCode(NO_ERROR, kRefusalMessages[static_cast<unsigned>(verdict)], tileWidth);
        return false;
    }
    // Nothing up to here touched the view. The pages of the rows are
    // made ready before the first store, so that a file whose pages cannot
    // all be written is left as it was rather than half mirrored.
    unsigned char* const first = view.bytes + rows.start;
    const std::size_t rowsLength =
        static_cast<std::size_t>(rows.rows - 1) * rows.stride + rows.rowBytes;
    if (!MakeReadyForWriting(view, rows.start, rowsLength)) {
        ReportFailure("Error: File mapping failed : ");
        return false;
    }
    if (storing != nullptr) {
        *storing = true;
    }
    MirrorRows(first, rows.rows, rows.stride, rows.rowBytes, rows.runBytes, rows.fourBit);
    return true;
}
