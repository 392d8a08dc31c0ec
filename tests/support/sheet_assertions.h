// Assertions about mirrored sheets, shared by the unit and end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include "support/bitmap_builder.h"

// Success when after holds before's headers and palette unchanged and every
// pixel where the tile-by-tile mirror of before puts it.
testing::AssertionResult TilesMirrored(const Bytes& before, const Bytes& after, int tileWidth);
