// Mirroring tile rows in place.
#pragma once

#include <cstdint>

// Reverses the pixels of every run of runBytes bytes in the length bytes at
// span: the bytes of each run change ends, and for 4-bit pixels the two
// nibbles of every byte change places too, the middle byte of an odd run
// included. length is a whole number of runs.
void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit);
