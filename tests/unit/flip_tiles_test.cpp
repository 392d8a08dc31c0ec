#include "tile/flip_tiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "platform/win32_api.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/expected_output.h"
#include "support/sheet_cases.h"
#include "support/sheet_assertions.h"
#include "tile/bitmap_checks.h"

namespace {

struct FlipOutcome {
    bool accepted;
    std::string output;
};

// Flips in a buffer of exactly the file's size, with no error code pending,
// as after the successful calls that open and map a file.
FlipOutcome Flip(Bytes& file, int tileWidth) {
    FlipOutcome outcome{false, ""};
    outcome.output = CaptureOutput([&] {
        SetLastError(NO_ERROR);
        outcome.accepted =
            FlipTiles(file.data(), static_cast<std::uint32_t>(file.size()), tileWidth);
    });
    return outcome;
}

BitmapVerdict Check(const Bytes& file, int tileWidth, PixelRows* rows = nullptr) {
    PixelRows ignored{};
    return CheckBitmap(file.data(), static_cast<std::uint32_t>(file.size()), tileWidth,
                       rows != nullptr ? rows : &ignored);
}

constexpr std::size_t kPixelStart = 54;

// An 8- or 4-bit bitmap without a palette whose stored rows are the given
// bytes, padding included, each width pixels wide; then bytesAfter extra bytes.
Bytes WithRows(int bits, int width, const std::vector<Bytes>& rows, const Bytes& bytesAfter = {}) {
    Bytes pixels;
    for (const Bytes& row : rows) {
        EXPECT_EQ(row.size(), static_cast<std::size_t>(RowStride(bits, width)));
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    pixels.insert(pixels.end(), bytesAfter.begin(), bytesAfter.end());
    Bytes file = MakeRawBitmap(bits, 0, static_cast<int>(pixels.size()));
    PutLe32(file, 18, static_cast<std::uint32_t>(width));
    PutLe32(file, 22, static_cast<std::uint32_t>(rows.size()));
    std::copy(pixels.begin(), pixels.end(), file.begin() + kPixelStart);
    return file;
}

Bytes PixelsOf(const Bytes& file) {
    return Bytes(file.begin() + kPixelStart, file.end());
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
        const Bytes header(file->begin(), file->begin() + kPixelStart);
        const FlipOutcome outcome = Flip(*file, 4);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(PixelsOf(*file), mirrored);
        EXPECT_EQ(Bytes(file->begin(), file->begin() + kPixelStart), header);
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

std::string ExpectedReport(BitmapVerdict verdict, int tileWidth) {
    switch (verdict) {
        case BitmapVerdict::Accepted:
            return "";
        case BitmapVerdict::InvalidFormat:
            return kInvalidFormatLine;
        case BitmapVerdict::Compressed:
            return kCompressedLine;
        case BitmapVerdict::NotFourOrEightBit:
            return kNotFourOrEightBitLine;
        case BitmapVerdict::NotWholeTiles:
            return NotWholeTilesLine(tileWidth);
    }
    return "?";
}

struct Refusal {
    const char* name;
    std::function<void(Bytes&)> damage;
    int tileWidth;
    BitmapVerdict verdict;
    int bits = 8;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

// A sheet of 16x3 pixels with a full palette; its rows fill the file exactly.
Bytes RefusalBase(int bits) {
    std::mt19937 random(7);
    return MakeRandomSheet({bits, 16, 3, false}, random);
}

class FlipTilesRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(FlipTilesRefuses, WithItsReasonAndMessageAndLeavesTheFileAlone) {
    const Refusal& c = GetParam();
    Bytes file = RefusalBase(c.bits);
    c.damage(file);
    const Bytes before = file;
    EXPECT_EQ(Check(file, c.tileWidth), c.verdict);
    const FlipOutcome outcome = Flip(file, c.tileWidth);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.output, ExpectedReport(c.verdict, c.tileWidth));
    EXPECT_EQ(file, before);
}

std::function<void(Bytes&)> Set32(std::size_t offset, std::uint32_t value) {
    return [=](Bytes& f) { PutLe32(f, offset, value); };
}

std::function<void(Bytes&)> Set16(std::size_t offset, std::uint16_t value) {
    return [=](Bytes& f) { PutLe16(f, offset, value); };
}

void Keep(Bytes&) {}

constexpr std::uint32_t kBaseStart = 54 + 1024;  // 8-bit: headers and palette
constexpr std::uint32_t kBaseSize = kBaseStart + 3 * 16;

INSTANTIATE_TEST_SUITE_P(
    Headers, FlipTilesRefuses,
    testing::Values(
        Refusal{"NotBM", [](Bytes& f) { f[0] = 'X'; }, 4, BitmapVerdict::InvalidFormat},
        Refusal{"SizeOneLess", Set32(2, kBaseSize - 1), 4, BitmapVerdict::InvalidFormat},
        Refusal{"SizeOneMore", Set32(2, kBaseSize + 1), 4, BitmapVerdict::InvalidFormat},
        Refusal{"RunLength8", Set32(30, 1), 4, BitmapVerdict::Compressed},
        Refusal{"RunLength4", Set32(30, 2), 4, BitmapVerdict::Compressed, 4},
        Refusal{"Bitfields", Set32(30, 3), 4, BitmapVerdict::Compressed},
        Refusal{"CompressionBeforeDepth",
                [](Bytes& f) {
                    PutLe32(f, 30, 1);
                    PutLe16(f, 28, 24);
                },
                4, BitmapVerdict::Compressed},
        Refusal{"TwentyFourBit", Set16(28, 24), 4, BitmapVerdict::NotFourOrEightBit},
        Refusal{"OneBit", Set16(28, 1), 4, BitmapVerdict::NotFourOrEightBit},
        Refusal{"TwoPlanes", Set16(26, 2), 4, BitmapVerdict::NotFourOrEightBit},
        // Headers too short for the fields read, or pixels inside them.
        Refusal{"CoreHeader", Set32(14, 12), 4, BitmapVerdict::InvalidFormat},
        Refusal{"HeaderOfThirtyNine", Set32(14, 39), 4, BitmapVerdict::InvalidFormat},
        Refusal{"HeaderOfFourGigabytes", Set32(14, 0xFFFFFFFFu), 4, BitmapVerdict::InvalidFormat},
        Refusal{"HeaderLongerThanTheOffset", Set32(14, kBaseStart - 13), 4,
                BitmapVerdict::InvalidFormat},
        Refusal{"OffsetInsideHeaders", Set32(10, 53), 2, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetInsideAVersion5Header",
                [](Bytes& f) {
                    PutLe32(f, 14, 124);
                    PutLe32(f, 10, 14 + 123);
                },
                2, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetZero", Set32(10, 0), 2, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetNegative", Set32(10, 0xFFFFFFFCu), 2, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetMostNegative", Set32(10, 0x80000000u), 2, BitmapVerdict::InvalidFormat},
        // Sizes that describe no image.
        Refusal{"WidthZero", Set32(18, 0), 2, BitmapVerdict::InvalidFormat},
        Refusal{"WidthNegative", Set32(18, 0xFFFFFFF0u), 2, BitmapVerdict::InvalidFormat},
        Refusal{"WidthMostNegative", Set32(18, 0x80000000u), 2, BitmapVerdict::InvalidFormat},
        Refusal{"HeightZero", Set32(22, 0), 2, BitmapVerdict::InvalidFormat},
        // Widths that are not whole tiles, whatever the bytes would allow.
        Refusal{"WidthNotWholeTiles", Keep, 6, BitmapVerdict::NotWholeTiles},
        Refusal{"TileWiderThanTheSheet", Keep, 32, BitmapVerdict::NotWholeTiles},
        Refusal{"FourBitCountsPixelsNotBytes", Set32(18, 24), 16, BitmapVerdict::NotWholeTiles, 4},
        Refusal{"WholeTilesBeforeRowsThatDoNotFit",
                [](Bytes& f) {
                    PutLe32(f, 18, 20);
                    PutLe32(f, 22, 1000);
                },
                16, BitmapVerdict::NotWholeTiles},
        Refusal{"TileWidthZero", Keep, 0, BitmapVerdict::NotWholeTiles},
        Refusal{"TileWidthOne", Keep, 1, BitmapVerdict::NotWholeTiles},
        Refusal{"TileWidthOdd", Set32(18, 15), 3, BitmapVerdict::NotWholeTiles},
        Refusal{"TileWidthNegative", Keep, -2, BitmapVerdict::NotWholeTiles},
        // Rows that the file does not hold.
        Refusal{"OneRowMore", Set32(22, 4), 4, BitmapVerdict::InvalidFormat},
        Refusal{"OneRowMoreTopDown", Set32(22, 0xFFFFFFFCu), 4, BitmapVerdict::InvalidFormat},
        Refusal{"MostRows", Set32(22, 0x7FFFFFFFu), 4, BitmapVerdict::InvalidFormat},
        Refusal{"MostRowsTopDown", Set32(22, 0x80000000u), 4, BitmapVerdict::InvalidFormat},
        Refusal{"WidestSheet", Set32(18, 0x7FFFFFF0u), 16, BitmapVerdict::InvalidFormat},
        Refusal{"RowsOneBytePastTheEnd", Set32(10, kBaseStart + 1), 4,
                BitmapVerdict::InvalidFormat},
        Refusal{"OffsetAtTheEnd", Set32(10, kBaseSize), 4, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetPastTheEnd", Set32(10, kBaseSize + 16), 4, BitmapVerdict::InvalidFormat},
        Refusal{"OffsetHighest", Set32(10, 0x7FFFFFFEu), 2, BitmapVerdict::InvalidFormat}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Files too short to hold their headers: bytes past the end read as zero,
// and nothing outside the buffer is touched (the sanitizer build sees it).
TEST(FlipTiles, ShortFilesReadMissingHeaderBytesAsZero) {
    struct ShortCase {
        std::size_t size;
        BitmapVerdict verdict;
    };
    for (const ShortCase& c :
         {ShortCase{1, BitmapVerdict::InvalidFormat}, ShortCase{2, BitmapVerdict::InvalidFormat},
          ShortCase{13, BitmapVerdict::NotFourOrEightBit},
          ShortCase{26, BitmapVerdict::NotFourOrEightBit},
          ShortCase{29, BitmapVerdict::NotFourOrEightBit},
          ShortCase{53, BitmapVerdict::InvalidFormat}, ShortCase{54, BitmapVerdict::InvalidFormat}}) {
        Bytes file(c.size, 0);
        file[0] = 'B';
        if (c.size > 1) {
            file[1] = 'M';
        }
        if (c.size >= 6) {
            PutLe32(file, 2, static_cast<std::uint32_t>(c.size));
        }
        if (c.size >= 30) {
            PutLe16(file, 26, 1);
            PutLe16(file, 28, 8);
        }
        if (c.size >= 54) {
            PutLe32(file, 10, 54);
            PutLe32(file, 14, 40);
            PutLe32(file, 18, 2);
            PutLe32(file, 22, 1);
        }
        const Bytes before = file;
        EXPECT_EQ(Check(file, 2), c.verdict) << c.size;
        const FlipOutcome outcome = Flip(file, 2);
        EXPECT_FALSE(outcome.accepted) << c.size;
        EXPECT_EQ(outcome.output, ExpectedReport(c.verdict, 2)) << c.size;
        EXPECT_EQ(file, before) << c.size;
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
        EXPECT_EQ(CheckBitmap(headers.data(), size, 16, &rows), BitmapVerdict::Accepted);
        EXPECT_EQ(rows.start, 1088u);
        EXPECT_EQ(rows.stride, 4096u);
        EXPECT_EQ(rows.rows, (size - 1088u) / 4096u);
        EXPECT_LE(std::uint64_t{rows.start} + std::uint64_t{rows.rows} * rows.stride, size);
    }
}

// Every sheet, padded rows, top-down rows, V5 headers and colour profiles
// included, comes out as the pixel-by-pixel mirror of each tile, with every
// other byte where it was; mirroring twice gives the original back.
TEST(FlipTiles, MatchesAPixelByPixelMirrorOfEveryTile) {
    std::mt19937 random(20161);
    for (const SheetCase& sheet : SheetCases()) {
        Bytes file = MakeRandomSheet(sheet.shape, random);
        const Bytes original = file;
        ASSERT_TRUE(Flip(file, sheet.tileWidth).accepted) << Describe(sheet);
        EXPECT_TRUE(TilesMirrored(original, file, sheet.tileWidth)) << Describe(sheet);
        ASSERT_TRUE(Flip(file, sheet.tileWidth).accepted) << Describe(sheet);
        EXPECT_EQ(file, original) << Describe(sheet) << ": mirroring twice must give the original back";
    }
}

}  // namespace
