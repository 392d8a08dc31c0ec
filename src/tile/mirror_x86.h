// Mirroring with the vector instructions of x86 processors. Which ones a
// processor has is found out when the tool runs, so that the same build runs
// on every x86-64 (and i686) processor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tile/mirror_words.h"

// The widest vector instructions that pay for mirroring, from least to most.
enum class VectorLevel { None, Ssse3, Avx2 };

// What this processor and its operating system offer; found out once.
VectorLevel ProcessorVectorLevel();

// The routine for runs of runBytes bytes with the instructions of level, or
// null when there is none: not an x86 processor, no vector instructions, or
// a run length without a fast path. The caller makes sure that the
// processor has the level.
MirrorKernel VectorKernel(VectorLevel level, std::uint32_t runBytes, bool fourBit);

// Runs of 1 to 15 bytes of any length, as many whole runs as fit in 16 bytes
// a step. Returns false, having changed nothing, when level has no vector
// instructions for it or the runs are longer.
bool MirrorShortRuns(VectorLevel level, unsigned char* span, std::size_t length,
                     std::uint32_t runBytes, bool fourBit);
