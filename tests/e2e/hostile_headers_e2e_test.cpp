// Headers that lie, files cut short and tile widths at the edges of 32 bits,
// run through the tool itself. Whatever a file claims, the tool reads and
// writes only inside it: each file is either refused with its message and
// left byte for byte as it was, or mirrored exactly in the rows its header
// describes.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/tool_runner.h"
#include "support/mirror_reference.h"

namespace {

const std::string kInvalid = "Error: Invalid bitmap format detected \r\n";
const std::string kCompressed = "Error: Bitmap unsupported RLE compression is enabled \r\n";
const std::string kNotFourOrEightBit = "Error: Bitmap is not in a 4/8-bit, single-planed format \r\n";
const char kWidthMessage[] =
    "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1\r\n";

std::string DimensionMessage(const std::string& width) {
    return "Error: Bitmap dimension size must be an even multiple of tile width specified (" +
           width + ")\r\n";
}

constexpr std::uint32_t kPixelStart = 54 + 1024;

// An 8-bit file of 1,110 bytes: headers, palette and one row of 32 pixels
// that differ from one another, so that any mirroring shows.
Bytes Sheet(int bits = 8) {
    Bytes file = MakeRawBitmap(bits, 1024, 32);
    for (std::size_t i = kPixelStart; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return file;
}

Bytes With32(Bytes file, std::size_t offset, std::uint32_t value) {
    PutLe32(file, offset, value);
    return file;
}

Bytes With16(Bytes file, std::size_t offset, std::uint16_t value) {
    PutLe16(file, offset, value);
    return file;
}

Bytes PlanesAndBits(std::uint16_t planes, std::uint16_t bits) {
    return With16(With16(Sheet(), 26, planes), 28, bits);
}

// The first `size` bytes of a sheet whose bfSize says `size` and whose
// pixels are said to start right after the headers.
Bytes CutShort(std::size_t size) {
    Bytes file = With32(With32(Sheet(), 2, static_cast<std::uint32_t>(size)), 10, 54);
    file.resize(size);
    return file;
}

// The 8-bit runs of runBytes in the 32 bytes of the row at start, mirrored.
Bytes ReversedRuns(Bytes file, std::size_t start, std::size_t runBytes) {
    MirrorByBytePairs(file, start, 32, runBytes, false);
    return file;
}

struct Hostile {
    std::string name;
    Bytes file;
    std::string report;  // the line that refuses it; empty when it is accepted
    Bytes after;         // the file afterwards, when accepted
};

Hostile Refused(const std::string& name, const Bytes& file, const std::string& report) {
    return {name, file, report, file};
}

Hostile Accepted(const std::string& name, const Bytes& file, const Bytes& after) {
    return {name, file, "", after};
}

// All the files in one directory, one run over them with one width.
void RunAll(const std::vector<Hostile>& cases, const std::string& width) {
    ScratchDirectory scratch;
    std::vector<Hostile> sorted = cases;
    std::sort(sorted.begin(), sorted.end(),
              [](const Hostile& a, const Hostile& b) { return a.name < b.name; });
    std::string expected = kBanner;
    for (const Hostile& c : sorted) {
        scratch.Write(c.name, c.file);
        expected += ProcessingLine(c.name, std::stoi(width)) + c.report;
    }
    const ToolRun run = RunTool(scratch.path(), {"*.bmp", width});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, expected));
    for (const Hostile& c : sorted) {
        EXPECT_EQ(scratch.Read(c.name), c.after) << c.name;
    }
}

// Pixels may start neither inside the headers nor so late that the rows the
// header describes run past the end of the file.
TEST(HostileHeaders, PixelOffsetsOutsideTheFileOrInsideTheHeadersAreRefused) {
    const Bytes sheet = Sheet();
    const auto size = static_cast<std::uint32_t>(sheet.size());  // 1,110
    auto offset = [&](std::uint32_t value) { return With32(sheet, 10, value); };
    RunAll(
        {
            Refused("o-minus-one.bmp", offset(0xFFFFFFFFu), kInvalid),
            Refused("o-minus-eight.bmp", offset(0xFFFFFFF8u), kInvalid),
            // Minus the file's size: a start this far before the file, taken
            // as unsigned, would make the span look twice the file's length.
            Refused("o-minus-size.bmp", offset(0u - size), kInvalid),
            Refused("o-lowest.bmp", offset(0x80000000u), kInvalid),
            Refused("o-zero.bmp", offset(0), kInvalid),
            Refused("o-file-header.bmp", offset(2), kInvalid),
            Refused("o-info-header.bmp", offset(14), kInvalid),
            Refused("o-last-header-byte.bmp", offset(53), kInvalid),
            Refused("o-one-byte-late.bmp", offset(kPixelStart + 1), kInvalid),
            Refused("o-at-end.bmp", offset(size), kInvalid),
            Refused("o-eight-past-end.bmp", offset(size + 8), kInvalid),
            Refused("o-highest.bmp", offset(0x7FFFFFFFu), kInvalid),
            Refused("o-highest-even.bmp", offset(0x7FFFFFFEu), kInvalid),
            // Right after the headers: the palette is taken for the row, as
            // the header says.
            Accepted("o-after-headers.bmp", offset(54), ReversedRuns(offset(54), 54, 8)),
            Accepted("o-right.bmp", sheet, ReversedRuns(sheet, kPixelStart, 8)),
        },
        "8");
}

// The information header's size, the width and the height, at and past the
// values that describe an image this file holds.
TEST(HostileHeaders, GeometryThatTheFileDoesNotHoldIsRefusedUnchanged) {
    const Bytes sheet = Sheet();
    RunAll(
        {
            Refused("h-core.bmp", With32(sheet, 14, 12), kInvalid),
            Refused("h-zero.bmp", With32(sheet, 14, 0), kInvalid),
            Refused("h-highest.bmp", With32(sheet, 14, 0xFFFFFFFFu), kInvalid),
            // A V5 header that would end one byte after the pixels start.
            Refused("h-v5.bmp", With32(With32(sheet, 14, 124), 10, 14 + 123), kInvalid),
            Accepted("h-v4.bmp", With32(With32(sheet, 14, 108), 10, kPixelStart),
                     ReversedRuns(With32(sheet, 14, 108), kPixelStart, 8)),
            Refused("w-zero.bmp", With32(sheet, 18, 0), kInvalid),
            Refused("w-minus-32.bmp", With32(sheet, 18, 0u - 32u), kInvalid),
            Refused("w-lowest.bmp", With32(sheet, 18, 0x80000000u), kInvalid),
            Refused("w-40.bmp", With32(sheet, 18, 40), kInvalid),
            Refused("w-highest-tiles.bmp", With32(sheet, 18, 0x7FFFFFF8u), kInvalid),
            Refused("w-33.bmp", With32(sheet, 18, 33), DimensionMessage("8")),
            Refused("w-4.bmp", With32(sheet, 18, 4), DimensionMessage("8")),
            Accepted("w-24.bmp", With32(sheet, 18, 24),
                     [&] {
                         Bytes after = With32(sheet, 18, 24);
                         MirrorByBytePairs(after, kPixelStart, 24, 8, false);
                         return after;
                     }()),
            Refused("y-zero.bmp", With32(sheet, 22, 0), kInvalid),
            Refused("y-two.bmp", With32(sheet, 22, 2), kInvalid),
            Refused("y-highest.bmp", With32(sheet, 22, 0x7FFFFFFFu), kInvalid),
            Refused("y-lowest.bmp", With32(sheet, 22, 0x80000000u), kInvalid),
            Accepted("y-top-down.bmp", With32(sheet, 22, 0xFFFFFFFFu),
                     ReversedRuns(With32(sheet, 22, 0xFFFFFFFFu), kPixelStart, 8)),
        },
        "8");
}

TEST(HostileHeaders, FieldsOutOfRangeAreRefusedUnchanged) {
    const Bytes sheet = Sheet();
    const auto size = static_cast<std::uint32_t>(sheet.size());
    RunAll(
        {
            Refused("s-zero.bmp", With32(sheet, 2, 0), kInvalid),
            Refused("s-one-less.bmp", With32(sheet, 2, size - 1), kInvalid),
            Refused("s-highest.bmp", With32(sheet, 2, 0xFFFFFFFFu), kInvalid),
            Refused("t-swapped.bmp", With16(sheet, 0, 0x424D), kInvalid),
            Refused("c-all-ones.bmp", With32(sheet, 30, 0xFFFFFFFFu), kCompressed),
            Refused("c-top-bit.bmp", With32(sheet, 30, 0x80000000u), kCompressed),
            Refused("c-and-depth.bmp", With32(PlanesAndBits(0, 0), 30, 0xFFFFFFFFu), kCompressed),
            Refused("d-0-planes-1.bmp", PlanesAndBits(1, 0), kNotFourOrEightBit),
            Refused("d-4-planes-0.bmp", PlanesAndBits(0, 4), kNotFourOrEightBit),
            Refused("d-4-planes-65535.bmp", PlanesAndBits(65535, 4), kNotFourOrEightBit),
            Refused("d-8-planes-0.bmp", PlanesAndBits(0, 8), kNotFourOrEightBit),
            Refused("d-8-planes-65535.bmp", PlanesAndBits(65535, 8), kNotFourOrEightBit),
            Refused("d-0-planes-0.bmp", PlanesAndBits(0, 0), kNotFourOrEightBit),
            Refused("d-65535-planes-1.bmp", PlanesAndBits(1, 65535), kNotFourOrEightBit),
            Accepted("d-8-planes-1.bmp", PlanesAndBits(1, 8),
                     ReversedRuns(PlanesAndBits(1, 8), kPixelStart, 8)),
        },
        "8");
}

// The header fields a short file lacks read as zero: a file that passes the
// signature and size check then has no planes.
TEST(HostileHeaders, FilesCutShortAreRefusedUnchanged) {
    RunAll(
        {
            {"00.bmp", {}, FailureLine("Error: File mapping object creation failed : ",
                                       SystemError::EmptyFile), {}},
            Refused("01.bmp", CutShort(1), kInvalid),
            Refused("02.bmp", CutShort(2), kInvalid),
            Refused("06.bmp", CutShort(6), kNotFourOrEightBit),
            Refused("13.bmp", CutShort(13), kNotFourOrEightBit),
            Refused("14.bmp", CutShort(14), kNotFourOrEightBit),
            Refused("26.bmp", CutShort(26), kNotFourOrEightBit),
            Refused("27.bmp", CutShort(27), kNotFourOrEightBit),
            // Everything but the last header byte, and the headers alone:
            // the row they describe is not in the file.
            Refused("53.bmp", CutShort(53), kInvalid),
            Refused("54.bmp", CutShort(54), kInvalid),
        },
        "8");
}

TEST(HostileHeaders, TileWidthsAtTheEdgesOf32Bits) {
    struct Case {
        std::string width;
        int status;
        std::string shown;   // the width in the progress line; empty when refused before
        std::string report;  // after the progress line
        int runBytes;        // bytes mirrored per run; 0 for none
    };
    const Case cases[] = {
        {"2", 0, "2", "", 2},
        {"2147483646", 0, "2147483646", DimensionMessage("2147483646"), 0},
        {"2147483647", 0, "2147483646", DimensionMessage("2147483646"), 0},
        // Past 32 bits the digits wrap: 2^32 + 2 is 2, 2^33 + 8 is 8.
        {"4294967298", 0, "2", "", 2},
        {"8589934600", 0, "8", "", 8},
        {"-4294967294", 0, "2", "", 2},
        {"4294967294", 1, "", kWidthMessage, 0},  // -2
        {"4294967295", 1, "", kWidthMessage, 0},  // -1
        {"4294967296", 1, "", kWidthMessage, 0},  // 0
        {"4294967297", 1, "", kWidthMessage, 0},  // 1
        {"2147483648", 1, "", kWidthMessage, 0},  // -2^31
    };
    const Bytes sheet = Sheet();
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        scratch.Write("a.bmp", sheet);
        const ToolRun run = RunTool(scratch.path(), {"a.bmp", c.width});
        const std::string announced = c.shown.empty() ? "" : ProcessingLine("a.bmp", std::stoi(c.shown));
        EXPECT_TRUE(OutputMatches(run.output, kBanner + announced + c.report)) << c.width;
        EXPECT_EQ(run.status, c.status) << c.width;
        const Bytes after = c.runBytes == 0 ? sheet : ReversedRuns(sheet, kPixelStart, c.runBytes);
        EXPECT_EQ(scratch.Read("a.bmp"), after) << c.width;
    }
}

}  // namespace
