// The checks alone: which verdict each header gets, and where an accepted
// file's rows lie. They only read; what the engine makes of a verdict is
// flip_tiles_test's.
#include "tile/bitmap_checks.h"

#include <gtest/gtest.h>

#include "support/bitmap_builder.h"
#include "support/header_refusals.h"

namespace {

BitmapVerdict Check(const Bytes& file, int tileWidth, PixelRows* rows = nullptr) {
    PixelRows ignored{};
    return CheckBitmap(file.data(), static_cast<std::uint32_t>(file.size()), MirrorTilesJob(tileWidth),
                       rows != nullptr ? rows : &ignored);
}

TEST(CheckBitmap, RefusesEachHeaderForItsReasonAndLeavesTheRowsAlone) {
    for (const HeaderRefusal& c : HeaderRefusals()) {
        PixelRows rows{1, 2, 3, 4, 5, true};
        EXPECT_EQ(CheckBitmap(c.file.data(), static_cast<std::uint32_t>(c.file.size()), c.job, &rows),
                  c.refusal)
            << c.name;
        EXPECT_EQ(rows.start, 1u) << c.name << ": a refusal filled in the rows";
    }
}

// Where the rows lie: stride rounded up to 4 bytes, pixel bytes of a row,
// rows of either order, the offset a longer header gives.
TEST(CheckBitmap, WorksOutTheStoredRows) {
    struct Layout {
        SheetShape shape;
        int tileWidth;
        PixelRows rows;
    };
    const Layout layouts[] = {
        {{8, 6, 2, false}, 6, {1078, 8, 6, 2, 6, false}},
        {{8, 16, 3, true}, 4, {1078, 16, 16, 3, 4, false}},
        {{4, 2, 5, false}, 2, {118, 4, 1, 5, 1, true}},
        {{4, 20, 1, true}, 10, {118, 12, 10, 1, 5, true}},
        {{8, 100, 7, false, 124, 3000}, 20, {1162, 100, 100, 7, 20, false}},
    };
    for (const Layout& c : layouts) {
        const Bytes file = MakeSheet(c.shape, [](int, int) { return 0; });
        PixelRows rows{};
        ASSERT_EQ(Check(file, c.tileWidth, &rows), BitmapVerdict::Accepted) << c.shape.width;
        EXPECT_EQ(rows.start, c.rows.start) << c.shape.width;
        EXPECT_EQ(rows.stride, c.rows.stride) << c.shape.width;
        EXPECT_EQ(rows.rowBytes, c.rows.rowBytes) << c.shape.width;
        EXPECT_EQ(rows.rows, c.rows.rows) << c.shape.width;
        EXPECT_EQ(rows.runBytes, c.rows.runBytes) << c.shape.width;
        EXPECT_EQ(rows.fourBit, c.rows.fourBit) << c.shape.width;
    }
}

// Files of 2 GiB and more: signed 32-bit arithmetic would make their rows
// run past the end or turn negative.
TEST(CheckBitmap, WorksOutTheRowsOfFilesOverTwoGigabytes) {
    for (const std::uint32_t size : {0x80000000u, 0xC0000000u, 0xFFFFFFF0u}) {
        const Bytes headers = MakeHeadersOfLargeBitmap(size, 1088, 4096);
        PixelRows rows{};
        // Only the headers are read: the buffer need not hold the whole file.
        EXPECT_EQ(CheckBitmap(headers.data(), size, MirrorTilesJob(16), &rows), BitmapVerdict::Accepted);
        EXPECT_EQ(rows.start, 1088u);
        EXPECT_EQ(rows.stride, 4096u);
        EXPECT_EQ(rows.rows, (size - 1088u) / 4096u);
        EXPECT_LE(std::uint64_t{rows.start} + std::uint64_t{rows.rows} * rows.stride, size);
    }
}

}  // namespace
