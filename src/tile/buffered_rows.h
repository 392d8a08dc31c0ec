// Mirroring a file's rows through a buffer of the run's own, band by band,
// where they are not mapped: read, mirrored in memory, written back in
// place. The memory a sheet takes is the buffer's, whatever its size.
#pragma once

#include <cstdint>

#include "platform/win32_api.h"
#include "tile/bitmap_checks.h"

// The run's buffer: allocated once, when the first file needs it, and
// reused for every file after it.
struct RowBuffer {
    unsigned char* bytes = nullptr;
    std::uint32_t capacity = 0;
};

// Bytes a band holds: a page of a mapping costs more than the copy of its
// bytes, and a band this size stays in the processor's cache between its
// read, its mirroring and its write.
constexpr std::uint32_t kRowBufferBytes = 1u << 20;

// Allocates the buffer if it is not yet: true, or false with
// ERROR_NOT_ENOUGH_MEMORY pending.
bool MakeRowBuffer(RowBuffer* buffer);
void FreeRowBuffer(RowBuffer* buffer);

// Carries the plan out on the rows of the open file through the buffer.
// The mirror: as many whole rows a band as fit; a row longer than the
// buffer, as many whole runs a band as fit; a run longer than the buffer,
// its two ends changing places half a buffer at a time. The flip and the
// half turn: as many whole tiles' rows a band as fit, turned there; tiles
// whose rows do not fit together, a pair of rows that change places at a
// time, half a buffer of each, and for the half turn then the mirror where
// the flip left them. Only the pixel bytes of the rows and the padding
// between them are written, the padding as it was read.
//
// *storing is set just before the first write. Returns true when every
// band was written; false, with the code of the read or the write that
// failed pending, when one failed: before the first write (*storing still
// false) the file is as it was; after it, it may be partly mirrored.
bool TurnRowsThroughBuffer(HANDLE file, const PixelRows& rows, const RowBuffer& buffer,
                           volatile bool* storing);

// The same, into a copy: every byte of the file's size bytes is written to
// copy (a new file of the tool's own) at the place it has in the file, the
// rows turned as the plan asks and everything else (headers, palette,
// padding, what follows the rows) as it was read. The file is only read. True when the
// copy was written whole; false with the code of the read or the write
// that failed pending.
bool WriteTurnedCopyThroughBuffer(HANDLE file, std::uint32_t size, const PixelRows& rows,
                                  const RowBuffer& buffer, HANDLE copy);
