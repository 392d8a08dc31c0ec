#include "tile/mirror.h"

#include "tile/mirror_words.h"
#include "tile/mirror_x86.h"

void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit) {
    MirrorRows(span, PixelRows{0, length, length, 1, runBytes, fourBit});
}

void MirrorRows(unsigned char* file, const PixelRows& pixelRows) {
    unsigned char* const first = file + pixelRows.start;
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
