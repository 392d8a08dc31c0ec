// Every way a header can make the tool refuse a file, as one table for the
// unit tests of the checks and the engine and for the end-to-end tests of
// the tool: each file is a small valid sheet with one thing wrong.
#pragma once

#include <string>
#include <vector>

#include "support/bitmap_builder.h"
#include "tile/bitmap_checks.h"

// Why the file is refused: the checks' own reasons, so that a reason added
// there needs its line in RefusalLine (which names every one) to build.
using Refusal = BitmapVerdict;

struct HeaderRefusal {
    std::string name;  // a file name, ending in .bmp
    Bytes file;
    Job job;  // the run's: a width of at least 2, a height where one is given
    Refusal refusal;
};

std::vector<HeaderRefusal> HeaderRefusals();

// Files cut short inside their headers or right after them: the first
// bytes of an 8-bit sheet whose size field says how many there are and
// whose pixels are said to start right after the headers. Named by their
// size; tile width 8. The bytes past the end must read as zero, and none
// is ever touched.
std::vector<HeaderRefusal> ShortFiles();

// The whole line the tool prints for the refusal of the job.
std::string RefusalLine(Refusal refusal, const Job& job);
