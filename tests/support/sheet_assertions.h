// Assertions about mirrored sheets, shared by the unit and end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include "support/bitmap_builder.h"

// Success when after is before with every tileWidth-wide tile of every row
// mirrored pixel by pixel, and every other byte (headers, palette, row
// padding, whatever follows the rows) as it was.
testing::AssertionResult TilesMirrored(const Bytes& before, const Bytes& after, int tileWidth);
