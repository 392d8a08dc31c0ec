#include "tile/mirror_x86.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

// Found once, on first use; plain variables, so nothing runs at start-up.
bool levelKnown = false;
VectorLevel processorLevel = VectorLevel::None;

bool OperatingSystemKeepsYmmState() {
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6u) == 0x6u;  // both the SSE and the AVX register state
}

VectorLevel FindVectorLevel() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return VectorLevel::None;
    }
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool avxUsable = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0 && OperatingSystemKeepsYmmState();
    if (avxUsable && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0) {
        return VectorLevel::Avx2;
    }
    return ssse3 ? VectorLevel::Ssse3 : VectorLevel::None;
}

// Byte i of a shuffled group takes byte (i / group) * group + group - 1 - i % group:
// every group of that many bytes reversed.
constexpr char Pick(unsigned group, unsigned i) {
    return static_cast<char>((i / group) * group + group - 1 - i % group);
}

template <unsigned Group>
__attribute__((target("ssse3"))) __m128i ReversingMask() {
    return _mm_setr_epi8(Pick(Group, 0), Pick(Group, 1), Pick(Group, 2), Pick(Group, 3),
                         Pick(Group, 4), Pick(Group, 5), Pick(Group, 6), Pick(Group, 7),
                         Pick(Group, 8), Pick(Group, 9), Pick(Group, 10), Pick(Group, 11),
                         Pick(Group, 12), Pick(Group, 13), Pick(Group, 14), Pick(Group, 15));
}

__attribute__((target("ssse3"))) inline __m128i SwapNibbles(__m128i value) {
    const __m128i low = _mm_set1_epi8(0x0F);
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(value, 4), low),
                        _mm_slli_epi16(_mm_and_si128(value, low), 4));
}

__attribute__((target("avx2"))) inline __m256i SwapNibbles(__m256i value) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(value, 4), low),
                           _mm256_slli_epi16(_mm256_and_si256(value, low), 4));
}

// 16 bytes a step: runs of up to 16 bytes are reversed by one shuffle, longer
// runs a vector at a time with the vectors changing ends.
template <unsigned RunBytes, bool FourBit>
__attribute__((target("ssse3"))) void MirrorSsse3(unsigned char* span, std::size_t length) {
    constexpr unsigned kStep = RunBytes < 16 ? 16 : RunBytes;
    constexpr unsigned kVectors = kStep / 16;
    const __m128i mask = ReversingMask<(RunBytes < 16 ? RunBytes : 16)>();
    unsigned char* at = span;
    unsigned char* const end = span + length;
    for (; static_cast<std::size_t>(end - at) >= kStep; at += kStep) {
        __m128i vectors[kVectors];
        for (unsigned k = 0; k < kVectors; ++k) {
            vectors[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
        }
        for (unsigned k = 0; k < kVectors; ++k) {
            __m128i turned = _mm_shuffle_epi8(vectors[kVectors - 1 - k], mask);
            if (FourBit) {
                turned = SwapNibbles(turned);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * k), turned);
        }
    }
    // Runs of 4 or 8 bytes may leave less than a vector: words finish them.
    if (at != end) {
        WordKernel(RunBytes, FourBit)(at, static_cast<std::size_t>(end - at));
    }
}

// 32 bytes a step. The shuffle works within each 16-byte half, so runs of 32
// and more also have the halves exchanged.
template <unsigned RunBytes, bool FourBit>
__attribute__((target("avx2"))) void MirrorAvx2(unsigned char* span, std::size_t length) {
    constexpr unsigned kStep = RunBytes < 32 ? 32 : RunBytes;
    constexpr unsigned kVectors = kStep / 32;
    const __m256i mask = _mm256_broadcastsi128_si256(ReversingMask<(RunBytes < 16 ? RunBytes : 16)>());
    unsigned char* at = span;
    unsigned char* const end = span + length;
    for (; static_cast<std::size_t>(end - at) >= kStep; at += kStep) {
        __m256i vectors[kVectors];
        for (unsigned k = 0; k < kVectors; ++k) {
            vectors[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * k));
        }
        for (unsigned k = 0; k < kVectors; ++k) {
            __m256i turned = _mm256_shuffle_epi8(vectors[kVectors - 1 - k], mask);
            if (RunBytes >= 32) {
                turned = _mm256_permute4x64_epi64(turned, 0x4E);
            }
            if (FourBit) {
                turned = SwapNibbles(turned);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32 * k), turned);
        }
    }
    // Fewer than 32 bytes left: at most one more 16-byte step, then words.
    if (RunBytes < 32 && at != end) {
        MirrorSsse3<(RunBytes < 32 ? RunBytes : 16), FourBit>(at, static_cast<std::size_t>(end - at));
    }
}

// The shuffle of one step of short runs; in 4-bit sheets only the pixels of
// the runs (swapHere) change places within their bytes.
__attribute__((target("ssse3"))) inline __m128i TurnShortRuns(__m128i bytes, __m128i mask,
                                                               __m128i swapHere, bool fourBit) {
    const __m128i turned = _mm_shuffle_epi8(bytes, mask);
    if (!fourBit) {
        return turned;
    }
    return _mm_or_si128(_mm_and_si128(swapHere, SwapNibbles(turned)),
                        _mm_andnot_si128(swapHere, turned));
}

// Any run shorter than 16 bytes: as many whole runs as fit in a vector are
// reversed by one shuffle, the bytes after them shuffled onto themselves and
// written back unchanged, and the next step begins with the first of them.
__attribute__((target("ssse3"))) void MirrorShortRunsSsse3(unsigned char* span, std::size_t length,
                                                          unsigned runBytes, bool fourBit) {
    const unsigned step = 16 / runBytes * runBytes;
    alignas(16) char order[16];
    alignas(16) char inRuns[16];
    for (unsigned i = 0; i < 16; ++i) {
        order[i] = i < step ? Pick(runBytes, i) : static_cast<char>(i);
        inRuns[i] = i < step ? static_cast<char>(-1) : 0;
    }
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const __m128i swapHere = _mm_load_si128(reinterpret_cast<const __m128i*>(inRuns));
    unsigned char* at = span;
    unsigned char* const end = span + length;
    // Each step is loaded before the one before it is stored: a load of
    // bytes that a store has only just written in part waits for the store.
    // Those bytes are written back as they were, so the early load holds
    // what is in memory.
    // One plain loop, its one branch at the bottom: laid out in pieces, its
    // speed moved by a third with where the linker happened to put it.
    if (end - at >= 16) {
        __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        while (end - (at + step) >= 16) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + step));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                             TurnShortRuns(current, mask, swapHere, fourBit));
            current = next;
            at += step;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         TurnShortRuns(current, mask, swapHere, fourBit));
        at += step;
    }
    MirrorRunsAnyLength(at, static_cast<std::size_t>(end - at), runBytes, fourBit);
}

template <bool FourBit>
MirrorKernel KernelFor(VectorLevel level, std::uint32_t runBytes) {
    if (level == VectorLevel::Avx2) {
        switch (runBytes) {
            case 4: return MirrorAvx2<4, FourBit>;
            case 8: return MirrorAvx2<8, FourBit>;
            case 16: return MirrorAvx2<16, FourBit>;
            case 32: return MirrorAvx2<32, FourBit>;
            case 64: return MirrorAvx2<64, FourBit>;
            default: return nullptr;
        }
    }
    if (level == VectorLevel::Ssse3) {
        switch (runBytes) {
            case 4: return MirrorSsse3<4, FourBit>;
            case 8: return MirrorSsse3<8, FourBit>;
            case 16: return MirrorSsse3<16, FourBit>;
            case 32: return MirrorSsse3<32, FourBit>;
            case 64: return MirrorSsse3<64, FourBit>;
            default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

VectorLevel ProcessorVectorLevel() {
    if (!levelKnown) {
        processorLevel = FindVectorLevel();
        levelKnown = true;
    }
    return processorLevel;
}

MirrorKernel VectorKernel(VectorLevel level, std::uint32_t runBytes, bool fourBit) {
    return fourBit ? KernelFor<true>(level, runBytes) : KernelFor<false>(level, runBytes);
}

bool MirrorShortRuns(VectorLevel level, unsigned char* span, std::size_t length,
                     std::uint32_t runBytes, bool fourBit) {
    if (level < VectorLevel::Ssse3 || runBytes == 0 || runBytes >= 16) {
        return false;
    }
    MirrorShortRunsSsse3(span, length, runBytes, fourBit);
    return true;
}

#else

VectorLevel ProcessorVectorLevel() {
    return VectorLevel::None;
}

MirrorKernel VectorKernel(VectorLevel, std::uint32_t, bool) {
    return nullptr;
}

bool MirrorShortRuns(VectorLevel, unsigned char*, std::size_t, std::uint32_t, bool) {
    return false;
}

#endif
