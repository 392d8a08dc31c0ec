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
    int tileWidth;  // even and at least 2: a width the tool itself would use
    Refusal refusal;
};

std::vector<HeaderRefusal> HeaderRefusals();

// The whole line the tool prints for the refusal.
std::string RefusalLine(Refusal refusal, int tileWidth);
