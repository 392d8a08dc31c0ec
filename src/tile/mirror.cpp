#include "tile/mirror.h"

#include "tile/mirror_words.h"
#include "tile/mirror_x86.h"

namespace {

using mirror_words::Load64;
using mirror_words::Store64;
using mirror_words::Turn;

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
        for (--right; left < right; ++left, --right) {
            const unsigned char kept = *left;
            *left = FourBit ? SwapNibbles(*right) : *right;
            *right = FourBit ? SwapNibbles(kept) : kept;
        }
        // The middle byte of an odd 4-bit run holds two pixels of the same
        // tile row, and they change places too.
        if (FourBit && left == right) {
            *left = SwapNibbles(*left);
        }
    }
}

// Word-at-a-time paths for the tile rows most sheets use: 8-bit tiles 4 to
// 64 pixels wide, 4-bit tiles 8 to 128 pixels wide.
template <bool FourBit>
MirrorKernel WordKernelFor(std::uint32_t runBytes) {
    switch (runBytes) {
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
    // The widest instructions this processor has, where they pay; else words.
    MirrorKernel kernel = VectorKernel(ProcessorVectorLevel(), runBytes, fourBit);
    if (kernel == nullptr) {
        kernel = WordKernel(runBytes, fourBit);
    }
    if (kernel != nullptr) {
        kernel(span, length);
    } else {
        MirrorRunsAnyLength(span, length, runBytes, fourBit);
    }
}
