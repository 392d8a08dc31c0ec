#include "tile/mirror_words.h"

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
