#include "tile/mirror.h"

#include <cstring>

#include "tile/mirror_words.h"
#include "tile/mirror_x86.h"

namespace {

using mirror_words::Load64;
using mirror_words::Store64;
using mirror_words::Turn;
using mirror_words::Turn32;

unsigned char SwapNibbles(unsigned char byte) {
    return static_cast<unsigned char>((byte << 4) | (byte >> 4));
}

template <bool FourBit>
void MirrorEachRun(unsigned char* span, std::size_t length, std::size_t runBytes) {
    unsigned char* const end = span + length;
    for (unsigned char* run = span; run != end; run += runBytes) {
        unsigned char* left = run;
        unsigned char* right = run + runBytes;  // one past the run's last byte
        // Whole words from both ends while they cannot overlap.
        while (right - left >= 16) {
            const std::uint64_t first = Load64(left);
            Store64(left, Turn<FourBit>(Load64(right - 8)));
            Store64(right - 8, Turn<FourBit>(first));
            left += 8;
            right -= 8;
        }
        // The middle of 4 to 15 bytes: two words (or halves) read from its
        // ends, each stored turned at the other end. Where they overlap,
        // both stores write the same mirrored bytes.
        const std::ptrdiff_t middle = right - left;
        if (middle >= 8) {
            const std::uint64_t first = Load64(left);
            Store64(left, Turn<FourBit>(Load64(right - 8)));
            Store64(right - 8, Turn<FourBit>(first));
        } else if (middle >= 4) {
            std::uint32_t first;
            std::uint32_t last;
            std::memcpy(&first, left, sizeof first);
            std::memcpy(&last, right - 4, sizeof last);
            first = Turn32<FourBit>(first);
            last = Turn32<FourBit>(last);
            std::memcpy(left, &last, sizeof last);
            std::memcpy(right - 4, &first, sizeof first);
        } else {
            for (--right; left < right; ++left, --right) {
                const unsigned char kept = *left;
                *left = FourBit ? SwapNibbles(*right) : *right;
                *right = FourBit ? SwapNibbles(kept) : kept;
            }
            // The middle byte of an odd 4-bit run holds two pixels of the
            // same tile row, and they change places too.
            if (FourBit && left == right) {
                *left = SwapNibbles(*left);
            }
        }
    }
}

// Word-at-a-time paths for the tile rows most sheets use: 8-bit tiles 4 to
// 64 pixels wide, 4-bit tiles 8 to 128 pixels wide; and for the narrowest
// tiles, which the run-by-run loop would take a byte or two at a time.
template <bool FourBit>
MirrorKernel WordKernelFor(std::uint32_t runBytes) {
    switch (runBytes) {
        case 1:
            return FourBit ? mirror_words::MirrorRunsOf1 : nullptr;
        case 2:
            return mirror_words::MirrorRunsOf2<FourBit>;
        case 4:
            return mirror_words::MirrorRunsOf4<FourBit>;
        case 8:
            return mirror_words::MirrorRunsOfWords<8, FourBit>;
        case 16:
            return mirror_words::MirrorRunsOfWords<16, FourBit>;
        case 32:
            return mirror_words::MirrorRunsOfWords<32, FourBit>;
        case 64:
            return mirror_words::MirrorRunsOfWords<64, FourBit>;
        default:
            return nullptr;
    }
}

}  // namespace

MirrorKernel WordKernel(std::uint32_t runBytes, bool fourBit) {
    return fourBit ? WordKernelFor<true>(runBytes) : WordKernelFor<false>(runBytes);
}

void MirrorRunsAnyLength(unsigned char* span, std::size_t length, std::size_t runBytes,
                         bool fourBit) {
    if (fourBit) {
        MirrorEachRun<true>(span, length, runBytes);
    } else {
        MirrorEachRun<false>(span, length, runBytes);
    }
}

void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit) {
    MirrorRows(span, 1, length, length, runBytes, fourBit);
}

void MirrorRows(unsigned char* first, std::uint32_t rows, std::uint32_t stride,
                std::uint32_t rowBytes, std::uint32_t runBytes, bool fourBit) {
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
