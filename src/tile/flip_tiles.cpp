#include "tile/flip_tiles.h"

#include "platform/view_pages.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/bitmap_checks.h"
#include "tile/buffered_rows.h"
#include "tile/mapped_file.h"
#include "tile/mirror.h"

namespace {

// What the user is told for each refusal. No default: a reason added to
// BitmapVerdict without its message does not build (-Werror=switch, in
// every build). Never null: a value the checks never give still reads as a
// refusal of the file.
const char* RefusalReport(BitmapVerdict verdict) {
    switch (verdict) {
        case BitmapVerdict::Accepted:
            break;
        case BitmapVerdict::InvalidFormat:
            return texts::kInvalidFormatReport;
        case BitmapVerdict::Compressed:
            return texts::kCompressedReport;
        case BitmapVerdict::NotFourOrEightBit:
            return texts::kNotFourOrEightBitReport;
        case BitmapVerdict::NotWholeTiles:
            return texts::kNotWholeTilesReport;
        case BitmapVerdict::NotWholeTileRows:
            return texts::kNotWholeTileRowsReport;
    }
    return texts::kInvalidFormatReport;
}

// The detail a refusal names: the height for the rows, else the width.
std::int32_t RefusalDetail(BitmapVerdict verdict, const Job& job) {
    return verdict == BitmapVerdict::NotWholeTileRows ? job.tileHeight : job.tileWidth;
}

}  // namespace

bool ReportRefusal(BitmapVerdict verdict, const Job& job) {
    if (verdict == BitmapVerdict::Accepted) {
        return true;
    }
    // A refusal is the tool's own finding: the message alone, whatever code
    // an earlier call may have left pending.
    ReportFailureWithCode(NO_ERROR, RefusalReport(verdict), RefusalDetail(verdict, job));
    return false;
}

namespace {

// The checks on the view's headers: true with rows filled in, or false
// after the refusal or the failure to read them was reported.
bool CheckTiles(const FileView& view, const Job& job, PixelRows* rows) {
    const std::uint32_t size = view.size;
    // The headers are read into a copy, without touching the view's pages:
    // nothing is faulted in before the file has passed.
    unsigned char headers[kCheckedHeaderBytes] = {};
    if (!CopyFromView(view, 0, headers, size < kCheckedHeaderBytes ? size : kCheckedHeaderBytes)) {
        ReportFailure(texts::kMappingFailedReport);
        return false;
    }
    return ReportRefusal(CheckBitmap(headers, size, job, rows), job);
}

// Bytes from the first stored row's first byte to the last row's last
// pixel byte.
std::size_t RowsLength(const PixelRows& rows) {
    return static_cast<std::size_t>(rows.rows - 1) * rows.stride + rows.rowBytes;
}

}  // namespace

bool WouldFlipTiles(const FileView& view, const Job& job) {
    PixelRows rows;
    if (!CheckTiles(view, job, &rows)) {
        return false;
    }
    if (!StoresWouldFit(view, rows.start, RowsLength(rows))) {
        ReportFailure(texts::kMappingFailedReport);
        return false;
    }
    return true;
}

bool FlipTiles(const FileView& view, const Job& job, volatile bool* storing) {
    PixelRows rows;
    if (!CheckTiles(view, job, &rows)) {
        return false;
    }
    // Nothing up to here touched the view. The pages of the rows are
    // made ready before the first store, so that a file whose pages cannot
    // all be written is left as it was rather than half mirrored.
    if (!MakeReadyForWriting(view, rows.start, RowsLength(rows))) {
        ReportFailure(texts::kMappingFailedReport);
        return false;
    }
    if (storing != nullptr) {
        *storing = true;
    }
    TransformRows(view.bytes, rows);
    return true;
}

namespace {

// The checks through the buffer, for the sheet turned in place and for a
// copy alike: a sheet that fits the buffer is read whole in one call and
// its headers checked there (its rows are then turned there); a larger one
// is checked by its headers. False when the sheet that fits could not be
// read, with the code pending and nothing reported; true otherwise, with
// *accepted telling whether it passed (a refusal, or the failure to read a
// larger sheet's headers, reported).
bool CheckThroughBuffer(const FileView& file, const Job& job, const RowBuffer& buffer,
                        PixelRows* rows, bool* accepted) {
    if (file.size > buffer.capacity) {
        *accepted = CheckTiles(file, job, rows);
        return true;
    }
    if (!ReadBytesAt(file.file, 0, buffer.bytes, file.size)) {
        return false;
    }
    *accepted = ReportRefusal(CheckBitmap(buffer.bytes, file.size, job, rows), job);
    return true;
}

}  // namespace

bool FlipTilesThroughBuffer(const FileView& file, const Job& job, const RowBuffer& buffer,
                            volatile bool* storing) {
    PixelRows rows;
    bool accepted = false;
    if (!CheckThroughBuffer(file, job, buffer, &rows, &accepted)) {
        return false;
    }
    if (!accepted) {
        return true;
    }
    // A sheet that fits the buffer is in it, and its rows are written back
    // in one more call.
    const bool whole = file.size <= buffer.capacity;
    // The room the writes need is found, and holes reserved, before the
    // first write, as for a view.
    const std::size_t length = RowsLength(rows);
    if (!MakeReadyForWriting(file, rows.start, length)) {
        ReportFailure(texts::kMappingFailedReport);
        return true;
    }
    // The file is held alone from its open to its close (rows go through a
    // buffer only then): nobody else writes it or cuts it short between a
    // read and its write; whoever asks waits until the tool lets go.
    if (whole) {
        TransformRows(buffer.bytes, rows);
        if (!MayGoOnWriting(file.file)) {
            return false;
        }
        *storing = true;
        return WriteBytesAt(file.file, rows.start, buffer.bytes + rows.start,
                            static_cast<DWORD>(length)) != FALSE;
    }
    return TurnRowsThroughBuffer(file.file, rows, buffer, storing);
}

bool CheckSourceOfCopy(const FileView& file, const Job& job, const RowBuffer& buffer,
                       PixelRows* rows) {
    bool accepted = false;
    if (!CheckThroughBuffer(file, job, buffer, rows, &accepted)) {
        ReportFailure(texts::kMappingFailedReport);
        return false;
    }
    return accepted;
}

bool WriteTurnedCopy(const FileView& file, const PixelRows& rows, const RowBuffer& buffer,
                     HANDLE copy) {
    if (file.size > buffer.capacity) {
        return WriteTurnedCopyThroughBuffer(file.file, file.size, rows, buffer, copy);
    }
    // The whole sheet is in the buffer, as CheckSourceOfCopy read it.
    TransformRows(buffer.bytes, rows);
    return WriteBytesAt(copy, 0, buffer.bytes, file.size) != FALSE;
}
