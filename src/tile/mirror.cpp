#include "tile/mirror.h"

#include "platform/c_functions.h"

#include "tile/mirror_words.h"
#include "tile/mirror_x86.h"

void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit) {
    MirrorRows(span, PixelRows{0, length, length, 1, runBytes, fourBit});
}

namespace {

unsigned Nibble(const unsigned char* span, std::uint32_t pixel) {
    const unsigned byte = span[pixel / 2];
    return pixel % 2 == 0 ? byte >> 4 : byte & 0x0Fu;
}

void SetNibble(unsigned char* span, std::uint32_t pixel, unsigned value) {
    unsigned char& byte = span[pixel / 2];
    byte = static_cast<unsigned char>(pixel % 2 == 0 ? (byte & 0x0Fu) | (value << 4)
                                                     : (byte & 0xF0u) | value);
}

// 4-bit tiles of an odd width (tilePixels) in the length bytes at span,
// which start on a tile's edge: every whole tile in them, pixel by pixel,
// since their edges fall inside bytes; a nibble past the last whole tile (a
// row's padding) is left as it is.
void MirrorOddNibbleTiles(unsigned char* span, std::uint32_t length, std::uint32_t tilePixels) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(length) * 2 / tilePixels * tilePixels;
    for (std::uint64_t tile = 0; tile < pixels; tile += tilePixels) {
        auto left = static_cast<std::uint32_t>(tile);
        auto right = static_cast<std::uint32_t>(tile + tilePixels - 1);
        for (; left < right; ++left, --right) {
            const unsigned leftPixel = Nibble(span, left);
            SetNibble(span, left, Nibble(span, right));
            SetNibble(span, right, leftPixel);
        }
    }
}

}  // namespace

void MirrorRows(unsigned char* file, const PixelRows& pixelRows) {
    unsigned char* const first = file + pixelRows.start;
    if (pixelRows.oddNibbleTile != 0) {
        unsigned char* row = first;
        for (std::uint32_t left = pixelRows.rows; left > 0; --left, row += pixelRows.stride) {
            MirrorOddNibbleTiles(row, pixelRows.rowBytes, pixelRows.oddNibbleTile);
        }
        return;
    }
    std::uint32_t rows = pixelRows.rows;
    const std::uint32_t stride = pixelRows.stride;
    const std::uint32_t rowBytes = pixelRows.rowBytes;
    const std::uint32_t runBytes = pixelRows.runBytes;
    const bool fourBit = pixelRows.fourBit;
    // Rows that follow one another without padding are one span: one call,
    // and the vector loops run over the whole of it.
    std::size_t spanBytes = rowBytes;
    if (stride == rowBytes) {
        spanBytes *= rows;
        rows = 1;
    }
    // The widest instructions this processor has, where they pay; else
    // words. Chosen once: a sheet of narrow padded rows has millions of rows.
    const VectorLevel level = ProcessorVectorLevel();
    MirrorKernel kernel = VectorKernel(level, runBytes, fourBit);
    if (kernel == nullptr) {
        kernel = WordKernel(runBytes, fourBit);
    }
    unsigned char* row = first;
    for (std::uint32_t left = rows; left > 0; --left, row += stride) {
        if (kernel != nullptr) {
            kernel(row, spanBytes);
        } else if (!MirrorShortRuns(level, row, spanBytes, runBytes, fourBit)) {
            MirrorRunsAnyLength(row, spanBytes, runBytes, fourBit);
        }
    }
}

void ExchangeRows(unsigned char* upper, unsigned char* lower, std::uint32_t rowBytes,
                  bool lastNibblePadding) {
    const std::uint32_t whole = lastNibblePadding ? rowBytes - 1 : rowBytes;
    // 64 bytes at a time where they are there: the two rows never overlap,
    // and copies of that size go as the processor's widest moves.
    constexpr std::uint32_t kPiece = 64;
    std::uint32_t done = 0;
    for (; done + kPiece <= whole; done += kPiece) {
        unsigned char a[kPiece];
        unsigned char b[kPiece];
        memcpy(a, upper + done, kPiece);
        memcpy(b, lower + done, kPiece);
        memcpy(upper + done, b, kPiece);
        memcpy(lower + done, a, kPiece);
    }
    for (; done < whole; ++done) {
        const unsigned char kept = upper[done];
        upper[done] = lower[done];
        lower[done] = kept;
    }
    if (lastNibblePadding) {
        // The pixel in the high nibble changes rows; each keeps its padding.
        unsigned char& a = upper[whole];
        unsigned char& b = lower[whole];
        const unsigned char kept = a;
        a = static_cast<unsigned char>((b & 0xF0u) | (a & 0x0Fu));
        b = static_cast<unsigned char>((kept & 0xF0u) | (b & 0x0Fu));
    }
}

void FlipRowBands(unsigned char* file, const PixelRows& rows) {
    const std::uint32_t band = rows.flipRows;
    unsigned char* const first = file + rows.start;
    for (std::uint32_t top = 0; top + band <= rows.rows; top += band) {
        for (std::uint32_t i = 0; i < band / 2; ++i) {
            ExchangeRows(first + static_cast<std::size_t>(top + i) * rows.stride,
                         first + static_cast<std::size_t>(top + band - 1 - i) * rows.stride,
                         rows.rowBytes, rows.lastNibblePadding);
        }
    }
}

void TransformRows(unsigned char* file, const PixelRows& rows) {
    if (rows.flipRows != 0) {
        FlipRowBands(file, rows);
    }
    if (rows.mirrorRuns) {
        MirrorRows(file, rows);
    }
}
