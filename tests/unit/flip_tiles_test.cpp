#include "tile/flip_tiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>

#include "platform/win32_api.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/expected_output.h"
#include "support/header_refusals.h"
#include "support/sheet_cases.h"
#include "support/sheet_assertions.h"
#include "tile/bitmap_layout.h"

namespace {

struct FlipOutcome {
    bool accepted;
    std::string output;
};

// A file's bytes in memory, mapping no file.
FileView InMemory(Bytes& file) {
    return {INVALID_HANDLE_VALUE, file.data(), static_cast<DWORD>(file.size())};
}

// Flips in a buffer of exactly the file's size, with no error code pending,
// as after the successful calls that open and map a file.
FlipOutcome Flip(Bytes& file, int tileWidth) {
    FlipOutcome outcome{false, ""};
    outcome.output = CaptureOutput([&] {
        SetLastError(NO_ERROR);
        outcome.accepted =
            FlipTiles(InMemory(file), MirrorTilesJob(tileWidth));
    });
    return outcome;
}


// Where the rows of a file begin, as its header says (after the palette).
std::ptrdiff_t PixelStart(const Bytes& file) {
    return static_cast<std::ptrdiff_t>(GetLe32(file, bitmap::kPixelOffsetOffset));
}

// An 8- or 4-bit bitmap with a palette whose stored rows are the given
// bytes, padding included, each width pixels wide; then bytesAfter extra bytes.
Bytes WithRows(int bits, int width, const std::vector<Bytes>& rows, const Bytes& bytesAfter = {}) {
    Bytes pixels;
    for (const Bytes& row : rows) {
        EXPECT_EQ(row.size(), static_cast<std::size_t>(RowStride(bits, width)));
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    pixels.insert(pixels.end(), bytesAfter.begin(), bytesAfter.end());
    Bytes file = MakeRawBitmap(bits, static_cast<int>(pixels.size()));
    PutLe32(file, bitmap::kWidthOffset, static_cast<std::uint32_t>(width));
    PutLe32(file, bitmap::kHeightOffset, static_cast<std::uint32_t>(rows.size()));
    std::copy(pixels.begin(), pixels.end(), file.begin() + PixelStart(file));
    return file;
}

Bytes PixelsOf(const Bytes& file) {
    return Bytes(file.begin() + PixelStart(file), file.end());
}

TEST(FlipTiles, MirrorsEightBitRunsOfTheTileWidth) {
    const Bytes span = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    const Bytes mirrored = {0x03, 0x02, 0x01, 0x00, 0x07, 0x06, 0x05, 0x04,
                            0x0B, 0x0A, 0x09, 0x08, 0x0F, 0x0E, 0x0D, 0x0C};
    // One row of 16 pixels, and four rows of 4: the same bytes either way.
    Bytes wide = WithRows(8, 16, {span});
    Bytes tall = WithRows(8, 4, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}});
    for (Bytes* file : {&wide, &tall}) {
        const Bytes header(file->begin(), file->begin() + PixelStart(*file));
        const FlipOutcome outcome = Flip(*file, 4);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(PixelsOf(*file), mirrored);
        EXPECT_EQ(Bytes(file->begin(), file->begin() + PixelStart(*file)), header);
    }
}

TEST(FlipTiles, MirrorsFourBitRunsNibbleByNibble) {
    Bytes file = WithRows(4, 16, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}});
    EXPECT_TRUE(Flip(file, 8).accepted);
    EXPECT_EQ(PixelsOf(file), (Bytes{0x87, 0x65, 0x43, 0x21, 0x0F, 0xED, 0xCB, 0xA9}));
}

// Odd 4-bit tile rows have a middle byte whose two pixels belong to the same
// tile row; they must change places like all the others. The padding after
// them (0xEE) is no pixel and stays.
TEST(FlipTiles, MirrorsTheMiddleByteOfOddFourBitRuns) {
    Bytes narrow = WithRows(4, 6, {{0x12, 0x34, 0xA0, 0xEE}});
    EXPECT_TRUE(Flip(narrow, 2).accepted);
    EXPECT_EQ(PixelsOf(narrow), (Bytes{0x21, 0x43, 0x0A, 0xEE}));

    Bytes six = WithRows(4, 12, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xEE, 0xEE}});
    EXPECT_TRUE(Flip(six, 6).accepted);
    EXPECT_EQ(PixelsOf(six), (Bytes{0x65, 0x43, 0x21, 0xCB, 0xA9, 0x87, 0xEE, 0xEE}));
}

// A sheet 6 pixels wide stores its rows as 8 bytes: the tiles of each row
// are mirrored, and neither the padding nor the bytes after the last row
// (a colour profile, say) move.
TEST(FlipTiles, MirrorsEachStoredRowAndLeavesPaddingAndTrailingBytes) {
    Bytes file = WithRows(8, 6, {{0, 1, 2, 3, 4, 5, 0xE1, 0xE2}, {6, 7, 8, 9, 10, 11, 0xE3, 0xE4}},
                          {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6});
    EXPECT_TRUE(Flip(file, 6).accepted);
    EXPECT_EQ(PixelsOf(file), (Bytes{5, 4, 3, 2, 1, 0, 0xE1, 0xE2, 11, 10, 9, 8, 7, 6, 0xE3, 0xE4,
                                     0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6}));
}

// Every header refusal: its message alone, with no system text whatever an
// earlier call left pending, and not a byte changed.
TEST(FlipTiles, RefusesEachHeaderWithItsMessageAndLeavesTheFileAlone) {
    for (const HeaderRefusal& c : HeaderRefusals()) {
        Bytes file = c.file;
        FlipOutcome outcome{true, ""};
        outcome.output = CaptureOutput([&] {
            SetLastError(ENOENT);
            outcome.accepted =
                FlipTiles(InMemory(file), c.job);
        });
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.output, RefusalLine(c.refusal, c.job)) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
    }
}

// The engine takes even widths of 2 and more; anything else is refused as a
// width the sheet is not whole tiles of, never mirrored at odd byte cuts.
TEST(FlipTiles, RefusesTileWidthsOutsideItsContract) {
    std::mt19937 random(7);
    const Bytes sheet = MakeRandomSheet({8, 16, 3, false}, random);
    for (const int tileWidth : {0, 1, 3, -2}) {
        Bytes file = sheet;
        const FlipOutcome outcome = Flip(file, tileWidth);
        EXPECT_FALSE(outcome.accepted) << tileWidth;
        EXPECT_EQ(outcome.output, NotWholeTilesLine(tileWidth)) << tileWidth;
        EXPECT_EQ(file, sheet) << tileWidth;
    }
    Bytes odd = sheet;
    PutLe32(odd, bitmap::kWidthOffset, 15);
    EXPECT_EQ(Flip(odd, 2).output, NotWholeTilesLine(2));
}

// Files too short to hold their headers: bytes past the end read as zero,
// and nothing outside the buffer is touched (the sanitizer build sees it).
TEST(FlipTiles, ShortFilesReadMissingHeaderBytesAsZero) {
    for (const HeaderRefusal& c : ShortFiles()) {
        // Exactly the file's bytes, so that a read past them is the
        // sanitizer's to see.
        Bytes file = c.file;
        const FlipOutcome outcome = Flip(file, c.job.tileWidth);
        EXPECT_FALSE(outcome.accepted) << c.name;
        EXPECT_EQ(outcome.output, RefusalLine(c.refusal, c.job)) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
    }
}

// Every sheet, padded rows, top-down rows, V5 headers and colour profiles
// included, comes out as the pixel-by-pixel mirror of each tile, with every
// other byte where it was.
TEST(FlipTiles, MatchesAPixelByPixelMirrorOfEveryTile) {
    std::mt19937 random(20161);
    for (const SheetCase& sheet : SheetCases()) {
        Bytes file = MakeRandomSheet(sheet.shape, random);
        const Bytes original = file;
        ASSERT_TRUE(Flip(file, sheet.job.tileWidth).accepted) << Describe(sheet);
        EXPECT_TRUE(TilesMirrored(original, file, sheet.job.tileWidth)) << Describe(sheet);
    }
}

}  // namespace
