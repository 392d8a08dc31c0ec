// Tile-row reversal a machine word at a time, for any processor: the 8-byte
// words of a run change ends and each word's bytes are reversed in a
// register. The result is the same as exchanging the run's bytes pairwise
// from its two ends, with the nibbles of every byte exchanged for 4-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/c_functions.h"

namespace mirror_words {

inline std::uint64_t Load64(const unsigned char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void Store64(unsigned char* at, std::uint64_t value) {
    std::memcpy(at, &value, sizeof value);
}

// The two pixels of every byte change places.
inline std::uint64_t SwapNibbles64(std::uint64_t value) {
    constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0Full;
    return ((value >> 4) & kLow) | ((value & kLow) << 4);
}

// The eight bytes of a word in reverse order, and for 4-bit pixels each
// byte's nibbles exchanged: eight bytes of pixels mirrored.
template <bool FourBit>
inline std::uint64_t Turn(std::uint64_t value) {
    value = __builtin_bswap64(value);
    return FourBit ? SwapNibbles64(value) : value;
}

// The same for four bytes.
template <bool FourBit>
inline std::uint32_t Turn32(std::uint32_t value) {
    value = __builtin_bswap32(value);
    return FourBit ? ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4) : value;
}

// Applies turn to every whole word of the span, then to the bytes after the
// last one through a word-sized copy, so that the last bytes are turned alike.
template <typename TurnWord>
void TurnEveryWord(unsigned char* span, std::size_t length, TurnWord turn) {
    std::size_t at = 0;
    for (; length - at >= 8; at += 8) {
        Store64(span + at, turn(Load64(span + at)));
    }
    if (at != length) {
        std::uint64_t last = 0;
        std::memcpy(&last, span + at, length - at);
        last = turn(last);
        std::memcpy(span + at, &last, length - at);
    }
}

// 4-bit runs of 1 byte (tiles 2 pixels wide): each byte's two pixels change
// places.
inline void MirrorRunsOf1(unsigned char* span, std::size_t length) {
    TurnEveryWord(span, length, SwapNibbles64);
}

// Runs of 2 bytes: the bytes of every 16-bit pair change places, and for
// 4-bit pixels their nibbles too. The span is a whole number of pairs, and
// pairs never straddle the word boundaries used here.
template <bool FourBit>
void MirrorRunsOf2(unsigned char* span, std::size_t length) {
    TurnEveryWord(span, length, [](std::uint64_t value) {
        constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
        value = ((value >> 8) & kLowBytes) | ((value & kLowBytes) << 8);
        return FourBit ? SwapNibbles64(value) : value;
    });
}

// Runs of 4 bytes, two to a word: reversing the word reverses both runs and
// exchanges them, and rotating by half a word puts them back in place.
template <bool FourBit>
void MirrorRunsOf4(unsigned char* span, std::size_t length) {
    unsigned char* run = span;
    for (; length - static_cast<std::size_t>(run - span) >= 8; run += 8) {
        const std::uint64_t turned = Turn<FourBit>(Load64(run));
        Store64(run, (turned << 32) | (turned >> 32));
    }
    if (run != span + length) {
        std::uint32_t last;
        std::memcpy(&last, run, sizeof last);
        last = Turn32<FourBit>(last);
        std::memcpy(run, &last, sizeof last);
    }
}

// Runs of a whole number of words: word k of the run takes the turned
// word from the other end.
template <unsigned RunBytes, bool FourBit>
void MirrorRunsOfWords(unsigned char* span, std::size_t length) {
    static_assert(RunBytes % 8 == 0, "runs of whole words");
    constexpr unsigned kWords = RunBytes / 8;
    unsigned char* const end = span + length;
    for (unsigned char* run = span; run != end; run += RunBytes) {
        std::uint64_t words[kWords];
        for (unsigned k = 0; k < kWords; ++k) {
            words[k] = Load64(run + 8 * k);
        }
        for (unsigned k = 0; k < kWords; ++k) {
            Store64(run + 8 * k, Turn<FourBit>(words[kWords - 1 - k]));
        }
    }
}

}  // namespace mirror_words

// A routine that mirrors the runs of one length in length bytes at span.
using MirrorKernel = void (*)(unsigned char* span, std::size_t length);

// The word-at-a-time routine for the common run lengths, for any processor:
// runs of 2, 4, 8, 16, 32 and 64 bytes, and for 4-bit pixels runs of 1 byte
// too (tiles 2 pixels wide); null for other lengths.
MirrorKernel WordKernel(std::uint32_t runBytes, bool fourBit);

// Any run length, without a fast path: words from both ends of each run
// while they do not meet, then byte pairs.
void MirrorRunsAnyLength(unsigned char* span, std::size_t length, std::size_t runBytes,
                         bool fourBit);
