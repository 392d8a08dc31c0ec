// The sheets every mirroring test goes through, the engine's and the whole
// tool's alike: both depths, rows with and without padding, both row
// orders, V5 headers with a colour profile after the rows, and tile widths
// from the narrowest to the widest a row holds.
#pragma once

#include <string>
#include <vector>

#include "support/bitmap_builder.h"

// A sheet's shape and the job it is put through (the table's are
// mirrors: the transforms' tests derive their jobs from these).
struct SheetCase {
    SheetShape shape;
    Job job;
};

const std::vector<SheetCase>& SheetCases();

// "8-bit 18x3 top-down V5, tiles of 6", for failure messages.
std::string Describe(const SheetCase& sheet);
