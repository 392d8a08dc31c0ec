#include "tile/flip_tiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>

#include "platform/win32_api.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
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

Bytes WithSpan(int bits, const Bytes& span) {
    Bytes file = MakeRawBitmap(bits, 0, static_cast<int>(span.size()));
    std::copy(span.begin(), span.end(), file.begin() + 54);
    return file;
}

Bytes SpanOf(const Bytes& file) {
    return Bytes(file.begin() + 54, file.end());
}

TEST(FlipTiles, MirrorsEightBitRunsOfTheTileWidth) {
    Bytes file = WithSpan(8, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                              0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    const Bytes header(file.begin(), file.begin() + 54);
    const FlipOutcome outcome = Flip(file, 4);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(SpanOf(file), (Bytes{0x03, 0x02, 0x01, 0x00, 0x07, 0x06, 0x05, 0x04, 0x0B, 0x0A,
                                   0x09, 0x08, 0x0F, 0x0E, 0x0D, 0x0C}));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), header);
}

TEST(FlipTiles, MirrorsFourBitRunsNibbleByNibble) {
    Bytes file = WithSpan(4, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    EXPECT_TRUE(Flip(file, 8).accepted);
    EXPECT_EQ(SpanOf(file), (Bytes{0x87, 0x65, 0x43, 0x21, 0x0F, 0xED, 0xCB, 0xA9}));
}

// Odd 4-bit tile rows have a middle byte whose two pixels belong to the same
// tile row; they must change places like all the others.
TEST(FlipTiles, MirrorsTheMiddleByteOfOddFourBitRuns) {
    Bytes narrow = WithSpan(4, {0x12, 0x34, 0xA0});
    EXPECT_TRUE(Flip(narrow, 2).accepted);
    EXPECT_EQ(SpanOf(narrow), (Bytes{0x21, 0x43, 0x0A}));

    Bytes six = WithSpan(4, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    EXPECT_TRUE(Flip(six, 6).accepted);
    EXPECT_EQ(SpanOf(six), (Bytes{0x65, 0x43, 0x21, 0xCB, 0xA9, 0x87}));
}

struct Rejection {
    const char* name;
    std::function<void(Bytes&)> damage;
    int bits;
    int spanBytes;
    int tileWidth;
    const char* report;
};

void PrintTo(const Rejection& rejection, std::ostream* out) {
    *out << rejection.name;
}

class FlipTilesRejects : public testing::TestWithParam<Rejection> {};

TEST_P(FlipTilesRejects, ReportsAndLeavesTheFileAlone) {
    const Rejection& c = GetParam();
    Bytes file = MakeRawBitmap(c.bits, 0, c.spanBytes);
    for (std::size_t i = 54; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i);
    }
    c.damage(file);
    const Bytes before = file;
    const FlipOutcome outcome = Flip(file, c.tileWidth);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.output, c.report);
    EXPECT_EQ(file, before);
}

const char kInvalid[] = "Error: Invalid bitmap format detected \r\n";
const char kCompressed[] = "Error: Bitmap unsupported RLE compression is enabled \r\n";
const char kNotFourOrEight[] = "Error: Bitmap is not in a 4/8-bit, single-planed format \r\n";

void Keep(Bytes&) {}

INSTANTIATE_TEST_SUITE_P(
    Headers, FlipTilesRejects,
    testing::Values(
        Rejection{"NotBM", [](Bytes& f) { f[0] = 'X'; }, 8, 16, 4, kInvalid},
        Rejection{"SizeOneLess", [](Bytes& f) { PutLe32(f, 2, GetLe32(f, 2) - 1); }, 8, 16, 4,
                  kInvalid},
        Rejection{"SizeOneMore", [](Bytes& f) { PutLe32(f, 2, GetLe32(f, 2) + 1); }, 8, 16, 4,
                  kInvalid},
        Rejection{"RunLength8", [](Bytes& f) { PutLe32(f, 30, 1); }, 8, 16, 4, kCompressed},
        Rejection{"RunLength4", [](Bytes& f) { PutLe32(f, 30, 2); }, 4, 16, 4, kCompressed},
        Rejection{"Bitfields", [](Bytes& f) { PutLe32(f, 30, 3); }, 8, 16, 4, kCompressed},
        Rejection{"CompressionBeforeDepth",
                  [](Bytes& f) {
                      PutLe32(f, 30, 1);
                      PutLe16(f, 28, 24);
                  },
                  8, 16, 4, kCompressed},
        Rejection{"TwentyFourBit", [](Bytes& f) { PutLe16(f, 28, 24); }, 8, 16, 4,
                  kNotFourOrEight},
        Rejection{"OneBit", [](Bytes& f) { PutLe16(f, 28, 1); }, 8, 16, 4, kNotFourOrEight},
        Rejection{"TwoPlanes", [](Bytes& f) { PutLe16(f, 26, 2); }, 8, 16, 4, kNotFourOrEight},
        Rejection{"SpanNotWholeRuns", Keep, 8, 10, 4,
                  "Error: Bitmap dimension size must be an even multiple of tile width "
                  "specified (4)\r\n"},
        Rejection{"FourBitNamesPixelsNotBytes", Keep, 4, 6, 8,
                  "Error: Bitmap dimension size must be an even multiple of tile width "
                  "specified (8)\r\n"},
        Rejection{"PastTheEndNotWholeRuns", [](Bytes& f) { PutLe32(f, 10, 54 + 16 + 4); }, 8,
                  16, 8,
                  "Error: Bitmap dimension size must be an even multiple of tile width "
                  "specified (8)\r\n"},
        Rejection{"OffsetInsideHeaders", [](Bytes& f) { PutLe32(f, 10, 53); }, 8, 17, 2,
                  kInvalid},
        Rejection{"OffsetZero", [](Bytes& f) { PutLe32(f, 10, 0); }, 8, 16, 2, kInvalid},
        Rejection{"OffsetNegative", [](Bytes& f) { PutLe32(f, 10, 0xFFFFFFFCu); }, 8, 16, 2,
                  kInvalid},
        Rejection{"OffsetMostNegative", [](Bytes& f) { PutLe32(f, 10, 0x80000000u); }, 8, 16,
                  2, kInvalid}),
    [](const testing::TestParamInfo<Rejection>& info) { return info.param.name; });

// Files too short to hold their headers: bytes past the end read as zero,
// and nothing outside the buffer is touched (the sanitizer build sees it).
TEST(FlipTiles, ShortFilesReadMissingHeaderBytesAsZero) {
    struct ShortCase {
        std::size_t size;
        const char* report;
    };
    for (const ShortCase& c : {ShortCase{1, kInvalid}, ShortCase{2, kInvalid},
                               ShortCase{13, kNotFourOrEight}, ShortCase{26, kNotFourOrEight},
                               ShortCase{29, kNotFourOrEight}, ShortCase{53, kInvalid}}) {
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
        const Bytes before = file;
        const FlipOutcome outcome = Flip(file, 2);
        EXPECT_FALSE(outcome.accepted) << c.size;
        EXPECT_EQ(outcome.output, c.report) << c.size;
        EXPECT_EQ(file, before) << c.size;
    }
}

TEST(FlipTiles, AcceptsSpansThatEndAtOrBeforeTheFileEnd) {
    struct OffsetCase {
        std::uint32_t offsetPastPixels;  // added to the offset of the first pixel byte
        int tileWidth;
    };
    for (const OffsetCase& c : {OffsetCase{16, 4}, OffsetCase{20, 4}, OffsetCase{16, 16}}) {
        Bytes file = MakeRawBitmap(8, 0, 16);
        PutLe32(file, 10, 54 + c.offsetPastPixels);
        const Bytes before = file;
        const FlipOutcome outcome = Flip(file, c.tileWidth);
        EXPECT_TRUE(outcome.accepted) << c.offsetPastPixels;
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(file, before);
    }
}

// The span of a file of 2 GiB or more: a 32-bit signed subtraction would
// make it negative and mirror nothing.
TEST(CheckBitmap, WorksOutSpansOfFilesOverTwoGigabytes) {
    for (const std::uint32_t size : {0x80000000u, 0xC0000000u, 0xFFFFFFF0u}) {
        Bytes headers = MakeRawBitmap(8, 1024, 10);
        PutLe32(headers, 2, size);
        PutLe32(headers, 10, 1088);
        PixelSpan span{};
        const std::string output = CaptureOutput([&] {
            SetLastError(NO_ERROR);
            EXPECT_TRUE(CheckBitmap(headers.data(), size, 16, &span));
        });
        EXPECT_EQ(output, "");
        EXPECT_EQ(span.start, 1088);
        EXPECT_EQ(span.length, static_cast<std::int64_t>(size) - 1088);
        EXPECT_EQ(span.runBytes, 16u);
    }
}

// Every sheet whose rows are whole tiles comes out as the pixel-by-pixel
// mirror of each tile, with headers, palette and padding in their places.
TEST(FlipTiles, MatchesAPixelByPixelMirrorOfEveryTile) {
    struct Sheet {
        SheetShape shape;
        int tileWidth;
    };
    const Sheet sheets[] = {
        {{8, 64, 8, false}, 16}, {{8, 24, 5, true}, 8},  {{8, 20, 3, false}, 4},
        {{8, 36, 2, false}, 6},  {{8, 128, 4, true}, 64}, {{8, 2, 9, false}, 2},
        {{4, 64, 8, false}, 16}, {{4, 12, 3, false}, 4}, {{4, 8, 5, true}, 8},
        {{4, 24, 2, false}, 6},  {{4, 16, 3, false}, 2}, {{4, 64, 2, true}, 32},
    };
    std::mt19937 random(20161);
    for (const Sheet& sheet : sheets) {
        Bytes file = MakeRandomSheet(sheet.shape, random);
        const Bytes original = file;
        ASSERT_TRUE(Flip(file, sheet.tileWidth).accepted);
        EXPECT_TRUE(TilesMirrored(original, file, sheet.tileWidth))
            << sheet.shape.bits << "-bit " << sheet.shape.width << "x" << sheet.shape.height
            << ", tiles of " << sheet.tileWidth;
        ASSERT_TRUE(Flip(file, sheet.tileWidth).accepted);
        EXPECT_EQ(file, original) << "mirroring twice must give the original back";
    }
}

}  // namespace
