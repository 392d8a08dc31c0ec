#include "tile/buffered_rows.h"

#include "platform/view_pages.h"
#include "tile/mirror.h"

bool MakeRowBuffer(RowBuffer* buffer) {
    if (buffer->bytes != nullptr) {
        return true;
    }
    buffer->bytes = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kRowBufferBytes));
    if (buffer->bytes == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    buffer->capacity = kRowBufferBytes;
    return true;
}

void FreeRowBuffer(RowBuffer* buffer) {
    if (buffer->bytes != nullptr) {
        HeapFree(GetProcessHeap(), 0, buffer->bytes);
    }
    *buffer = {};
}

namespace {

// One band at a time: read into the buffer, changed there, and written
// where it was read (from and to are one file), or at the same place of a
// copy.
struct BandWalk {
    HANDLE from;
    HANDLE to;
    unsigned char* bytes;
    volatile bool* storing;
};

bool Read(const BandWalk& walk, std::uint64_t at, std::uint32_t length, unsigned char* into) {
    return ReadBytesAt(walk.from, at, into, length) != FALSE;
}

// The file read is the one held alone: once another program has waited
// for it long enough, the tool lets go of it before the next write.
bool Write(const BandWalk& walk, std::uint64_t at, std::uint32_t length, const unsigned char* from) {
    if (!MayGoOnWriting(walk.from)) {
        return false;
    }
    *walk.storing = true;
    return WriteBytesAt(walk.to, at, from, length) != FALSE;
}

// Bytes a copy takes as they are: read from the file, written to the copy,
// a buffer at a time.
bool CopyAsItIs(const BandWalk& walk, std::uint64_t at, std::uint64_t length,
                std::uint32_t capacity) {
    while (length != 0) {
        const auto piece = static_cast<std::uint32_t>(length < capacity ? length : capacity);
        if (!Read(walk, at, piece, walk.bytes) || !Write(walk, at, piece, walk.bytes)) {
            return false;
        }
        at += piece;
        length -= piece;
    }
    return true;
}

// A copy takes the padding after a row the bands leave out (their last
// row's) but after the last row, which is part of what follows the rows.
// In place that padding stays where it is.
bool CopyPaddingAfter(const BandWalk& walk, const PixelRows& rows, std::uint32_t row,
                      std::uint32_t capacity) {
    const std::uint32_t padding = rows.stride - rows.rowBytes;
    if (walk.from == walk.to || row + 1 >= rows.rows || padding == 0) {
        return true;
    }
    const std::uint64_t at =
        rows.start + static_cast<std::uint64_t>(row) * rows.stride + rows.rowBytes;
    return CopyAsItIs(walk, at, padding, capacity);
}

// Rows [0, rows.rows), as many whole rows a band as fit, whole tiles of
// them where the tiles are flipped (a tile's rows fit), each band turned
// in the buffer as the plan asks.
bool WholeRows(const BandWalk& walk, const PixelRows& rows, std::uint32_t capacity) {
    const std::uint64_t unit = rows.flipRows != 0 ? rows.flipRows : 1;
    const std::uint64_t unitBytes = (unit - 1) * rows.stride + rows.rowBytes;
    const auto perBand =
        static_cast<std::uint32_t>(unit * (1 + (capacity - unitBytes) / (unit * rows.stride)));
    for (std::uint32_t row = 0; row < rows.rows;) {
        const std::uint32_t count = rows.rows - row < perBand ? rows.rows - row : perBand;
        const std::uint64_t at = rows.start + static_cast<std::uint64_t>(row) * rows.stride;
        const std::uint32_t length = (count - 1) * rows.stride + rows.rowBytes;
        if (!Read(walk, at, length, walk.bytes)) {
            return false;
        }
        PixelRows band = rows;
        band.start = 0;
        band.rows = count;
        TransformRows(walk.bytes, band);
        if (!Write(walk, at, length, walk.bytes)) {
            return false;
        }
        row += count;
        if (!CopyPaddingAfter(walk, rows, row - 1, capacity)) {
            return false;
        }
    }
    return true;
}

// Tiles whose rows do not fit the buffer together: each pair of rows that
// change places goes half a buffer of each at a time, read from both and
// written crosswise. A copy takes the middle row of a band of an odd number
// as it is, and the padding after each row.
bool FlipRowPairs(const BandWalk& walk, const PixelRows& rows, std::uint32_t capacity) {
    const std::uint32_t half = capacity / 2;
    unsigned char* const upperBytes = walk.bytes;
    unsigned char* const lowerBytes = walk.bytes + half;
    const std::uint32_t band = rows.flipRows;
    const auto rowAt = [&](std::uint32_t row) {
        return rows.start + static_cast<std::uint64_t>(row) * rows.stride;
    };
    for (std::uint32_t top = 0; top < rows.rows; top += band) {
        for (std::uint32_t i = 0; i < band / 2; ++i) {
            const std::uint64_t upper = rowAt(top + i);
            const std::uint64_t lower = rowAt(top + band - 1 - i);
            for (std::uint32_t done = 0; done < rows.rowBytes;) {
                const std::uint32_t left = rows.rowBytes - done;
                const std::uint32_t piece = left < half ? left : half;
                if (!Read(walk, upper + done, piece, upperBytes) ||
                    !Read(walk, lower + done, piece, lowerBytes)) {
                    return false;
                }
                ExchangeRows(upperBytes, lowerBytes, piece,
                             rows.lastNibblePadding && done + piece == rows.rowBytes);
                if (!Write(walk, upper + done, piece, upperBytes) ||
                    !Write(walk, lower + done, piece, lowerBytes)) {
                    return false;
                }
                done += piece;
            }
        }
        if (band % 2 != 0 && walk.from != walk.to &&
            !CopyAsItIs(walk, rowAt(top + band / 2), rows.rowBytes, capacity)) {
            return false;
        }
    }
    for (std::uint32_t row = 0; row < rows.rows; ++row) {
        if (!CopyPaddingAfter(walk, rows, row, capacity)) {
            return false;
        }
    }
    return true;
}

// A run longer than the buffer: a reversed run's first bytes are its last
// bytes reversed, so its two ends are read, each reversed, and written back
// in each other's place, half a buffer at a time, until what is left in the
// middle fits the buffer and is reversed where it stands.
bool MirrorLongRun(const BandWalk& walk, std::uint64_t start, std::uint32_t runBytes,
                   std::uint32_t capacity, bool fourBit) {
    const std::uint32_t half = capacity / 2;
    unsigned char* const head = walk.bytes;
    unsigned char* const tail = walk.bytes + half;
    std::uint64_t low = start;
    std::uint64_t high = start + runBytes;
    while (high - low > capacity) {
        if (!Read(walk, low, half, head) || !Read(walk, high - half, half, tail)) {
            return false;
        }
        MirrorRuns(head, half, half, fourBit);
        MirrorRuns(tail, half, half, fourBit);
        if (!Write(walk, low, half, tail) || !Write(walk, high - half, half, head)) {
            return false;
        }
        low += half;
        high -= half;
    }
    const auto middle = static_cast<std::uint32_t>(high - low);
    if (!Read(walk, low, middle, head)) {
        return false;
    }
    MirrorRuns(head, middle, middle, fourBit);
    return Write(walk, low, middle, head);
}

// The runs of one piece of a row (whole runs from a tile's edge; the last
// piece of a row may end inside a run pair of odd 4-bit tiles).
void MirrorPiece(unsigned char* bytes, std::uint32_t length, const PixelRows& rows) {
    PixelRows piece = rows;
    piece.start = 0;
    piece.stride = length;
    piece.rowBytes = length;
    piece.rows = 1;
    MirrorRows(bytes, piece);
}

// Rows longer than the buffer, each in bands of whole runs; runs longer
// than the buffer each on their own.
bool MirrorLongRows(const BandWalk& walk, const PixelRows& rows, std::uint32_t capacity) {
    const std::uint32_t runsPerBand = capacity / rows.runBytes;
    for (std::uint32_t row = 0; row < rows.rows; ++row) {
        const std::uint64_t rowStart = rows.start + static_cast<std::uint64_t>(row) * rows.stride;
        for (std::uint32_t done = 0; done < rows.rowBytes;) {
            const std::uint64_t at = rowStart + done;
            if (runsPerBand == 0) {
                if (!MirrorLongRun(walk, at, rows.runBytes, capacity, rows.fourBit)) {
                    return false;
                }
                done += rows.runBytes;
                continue;
            }
            const std::uint32_t left = rows.rowBytes - done;
            const std::uint32_t most = runsPerBand * rows.runBytes;
            const std::uint32_t length = left < most ? left : most;
            if (!Read(walk, at, length, walk.bytes)) {
                return false;
            }
            MirrorPiece(walk.bytes, length, rows);
            if (!Write(walk, at, length, walk.bytes)) {
                return false;
            }
            done += length;
        }
        if (!CopyPaddingAfter(walk, rows, row, capacity)) {
            return false;
        }
    }
    return true;
}

// The mirror alone (rows.flipRows 0).
bool MirrorRowsFromTo(const BandWalk& walk, const PixelRows& rows, const RowBuffer& buffer) {
    // Two 4-bit tiles of an odd width are the least that ends on a byte's
    // edge; two wider than the buffer (over two million pixels) cannot be
    // cut into pieces, and the file is left as it is.
    if (rows.oddNibbleTile != 0 && rows.runBytes > buffer.capacity) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (rows.rowBytes <= buffer.capacity) {
        return WholeRows(walk, rows, buffer.capacity);
    }
    return MirrorLongRows(walk, rows, buffer.capacity);
}

// The plan carried out band by band. Tiles whose rows fit the buffer
// together are turned there whole; taller ones are flipped a pair of rows
// at a time, and, for the half turn, then mirrored where the flip left them.
bool TransformRowsFromTo(const BandWalk& walk, const PixelRows& rows, const RowBuffer& buffer) {
    if (rows.flipRows == 0) {
        return MirrorRowsFromTo(walk, rows, buffer);
    }
    const std::uint64_t tileBytes =
        static_cast<std::uint64_t>(rows.flipRows - 1) * rows.stride + rows.rowBytes;
    if (tileBytes <= buffer.capacity) {
        return WholeRows(walk, rows, buffer.capacity);
    }
    if (!FlipRowPairs(walk, rows, buffer.capacity)) {
        return false;
    }
    if (!rows.mirrorRuns) {
        return true;
    }
    PixelRows mirrored = rows;
    mirrored.flipRows = 0;
    return MirrorRowsFromTo(BandWalk{walk.to, walk.to, walk.bytes, walk.storing}, mirrored, buffer);
}

}  // namespace

bool TurnRowsThroughBuffer(HANDLE file, const PixelRows& rows, const RowBuffer& buffer,
                           volatile bool* storing) {
    return TransformRowsFromTo(BandWalk{file, file, buffer.bytes, storing}, rows, buffer);
}

bool WriteTurnedCopyThroughBuffer(HANDLE file, std::uint32_t size, const PixelRows& rows,
                                  const RowBuffer& buffer, HANDLE copy) {
    volatile bool storing = false;
    const BandWalk walk{file, copy, buffer.bytes, &storing};
    const std::uint64_t rowsEnd =
        rows.start + static_cast<std::uint64_t>(rows.rows - 1) * rows.stride + rows.rowBytes;
    return CopyAsItIs(walk, 0, rows.start, buffer.capacity) &&
           TransformRowsFromTo(walk, rows, buffer) &&
           CopyAsItIs(walk, rowsEnd, size - rowsEnd, buffer.capacity);
}
