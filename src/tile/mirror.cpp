#include "tile/mirror.h"

namespace {

unsigned char SwapNibbles(unsigned char byte) {
    return static_cast<unsigned char>((byte << 4) | (byte >> 4));
}

void ReverseBytes(unsigned char* left, unsigned char* right) {
    while (left < right) {
        const unsigned char kept = *left;
        *left++ = *right;
        *right-- = kept;
    }
}

void ReverseNibblePairs(unsigned char* left, unsigned char* right) {
    while (left < right) {
        const unsigned char kept = *left;
        *left++ = SwapNibbles(*right);
        *right-- = SwapNibbles(kept);
    }
    // The middle byte of an odd run holds two pixels of the same tile row,
    // and they change places too.
    if (left == right) {
        *left = SwapNibbles(*left);
    }
}

}  // namespace

void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit) {
    unsigned char* const end = span + length;
    for (unsigned char* run = span; run != end; run += runBytes) {
        unsigned char* last = run + runBytes - 1;
        if (fourBit) {
            ReverseNibblePairs(run, last);
        } else {
            ReverseBytes(run, last);
        }
    }
}
