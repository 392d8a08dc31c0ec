// Mirroring tile rows in place: the routine for the processor and the run
// length is chosen here; the routines themselves are in mirror_words (any
// processor) and mirror_x86 (vector instructions).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tile/bitmap_checks.h"

// Reverses the pixels of every run of runBytes bytes in the length bytes at
// span: the bytes of each run change ends, and for 4-bit pixels the two
// nibbles of every byte change places too, the middle byte of an odd run
// included. length is a whole number of runs. One pass, in place, with the
// fastest routine this processor has for the run length.
void MirrorRuns(unsigned char* span, std::uint32_t length, std::uint32_t runBytes, bool fourBit);

// Mirrors the stored rows of a file whose first byte is at file: the runs
// in the first rowBytes bytes of each of rows.rows rows, rows.stride bytes
// apart from file + rows.start; the bytes between rowBytes and stride (row
// padding) are neither read nor written. rowBytes is a whole number of runs
// and at most stride. Rows without padding are one span and go as one. A
// band of rows in a buffer of their own is a PixelRows of its own: start 0,
// rows as many as it holds. 4-bit tiles of an odd width (rows.oddNibbleTile)
// go pixel by pixel, every whole tile in rowBytes from a tile's edge; the
// nibble after a row's last tile is left as it is.
void MirrorRows(unsigned char* file, const PixelRows& rows);

// Exchanges the pixel bytes of two rows of rowBytes bytes; where the last
// byte's low nibble is padding, only its high nibble changes rows.
void ExchangeRows(unsigned char* upper, unsigned char* lower, std::uint32_t rowBytes,
                  bool lastNibblePadding);

// Turns the tiles of the stored rows top to bottom: in each band of
// rows.flipRows rows from rows.start, the pixel bytes of the first row and
// the last change places, then the second and the one before the last, and
// so on in (a middle row stays). Row padding stays where it is, the padding
// nibble of a 4-bit row's last byte (rows.lastNibblePadding) too.
void FlipRowBands(unsigned char* file, const PixelRows& rows);

// What the plan asks of the rows, in memory: flipped in bands where
// rows.flipRows is set, then mirrored where rows.mirrorRuns is.
void TransformRows(unsigned char* file, const PixelRows& rows);
