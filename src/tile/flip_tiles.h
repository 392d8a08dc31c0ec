// The engine: checks a mapped bitmap and mirrors its tiles in place.
#pragma once

#include <cstdint>

#include "platform/view_pages.h"
#include "tile/bitmap_checks.h"
#include "tile/buffered_rows.h"
#include "tile/job.h"

// Reports the refusal the checks' verdict stands for; true when the file
// was accepted (nothing is reported then).
bool ReportRefusal(BitmapVerdict verdict, const Job& job);

// view: the writable bytes of the whole file, with the file they map;
// job: its tile width in pixels, even and at least 2. Mirrors every tile of every stored row and
// returns true when the file passed the checks; only the pixel bytes of the
// rows are written, never the headers, the palette, row padding or what
// follows the last row. Returns false after its refusal was reported, with
// nothing written: the checks only read, and the pages of the rows are made
// ready for writing before the first store. A refusal of the checks is
// reported with no system text, whatever code is pending; headers that
// cannot be read and pages that cannot be made ready, as "File mapping
// failed" with the code the platform left pending.
//
// storing, when given, is set just before the first store: a fault that
// ends the call before then (a header that cannot be read) left the file
// untouched, one after it may have left it partly mirrored.
bool FlipTiles(const FileView& view, const Job& job, volatile bool* storing = nullptr);

// FlipTiles for a file that is not mapped (file.bytes null): its rows are
// read, mirrored and written back through the buffer, with the same checks,
// the same room made ready before the first write, and the same reports.
// Returns true when it ran to its end: the file mirrored, or refused with
// its refusal reported and nothing written. Returns false with the code of
// the read or the write that failed pending (or ERROR_SHARING_VIOLATION
// where another program waited for the file as long as it may, see
// MayGoOnWriting), reported by the caller as a
// fault through a view would be: before the first write (*storing still
// false) the file is untouched; after it, it may be partly mirrored.
bool FlipTilesThroughBuffer(const FileView& file, const Job& job, const RowBuffer& buffer,
                            volatile bool* storing);

// What FlipTiles would do with the file, asked without doing it (a dry run;
// the view may be read-only): true when it would mirror it; false after
// reporting what FlipTiles would have reported, the room the stores need
// on the disk included (StoresWouldFit). Reads the headers only; changes
// nothing and touches no page.
bool WouldFlipTiles(const FileView& view, const Job& job);

// For a copy of the file, which is only read: the checks
// FlipTilesThroughBuffer makes, on the file's headers (a sheet that fits the
// buffer is read whole into it, where WriteTurnedCopy takes it from).
// True with rows filled in; false after its refusal, or the failure to read
// it, was reported. Nothing is written anywhere.
bool CheckSourceOfCopy(const FileView& file, const Job& job, const RowBuffer& buffer,
                       PixelRows* rows);

// Writes the file CheckSourceOfCopy accepted, its tiles turned as the job
// asks, with the same buffer untouched since, into copy (a new, empty
// file): every byte of the file at its place, the rows turned and nothing
// else changed. The
// file is only read. True; or false with the code of the read or the write
// that failed pending.
bool WriteTurnedCopy(const FileView& file, const PixelRows& rows, const RowBuffer& buffer,
                     HANDLE copy);
