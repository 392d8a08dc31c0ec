// Mirroring tile rows in place.
#pragma once

#include <cstddef>
#include <cstdint>

// Reverses the pixels of every run of runBytes bytes in the length bytes at
// span: the bytes of each run change ends, and for 4-bit pixels the two
// nibbles of every byte change places too, the middle byte of an odd run
// included. length is a whole number of runs. One pass, in place, with the
// fastest routine this processor has for the run length.
void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit);

// Mirrors the runs in the first rowBytes bytes of each of rows rows, stride
// bytes apart from first; the bytes between rowBytes and stride (row
// padding) are neither read nor written. rowBytes is a whole number of runs
// and at most stride. Rows without padding are one span and go as one.
void MirrorRows(unsigned char* first, std::uint32_t rows, std::uint32_t stride,
                std::uint32_t rowBytes, std::uint32_t runBytes, bool fourBit);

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
