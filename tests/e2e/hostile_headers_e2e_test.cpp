// Headers that lie, files cut short and tile widths at the edges of 32 bits,
// run through the tool itself. Whatever a file claims, the tool reads and
// writes only inside it: each file is either refused with its message and
// left byte for byte as it was, or mirrored exactly in the rows its header
// describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "e2e/tool_runner.h"
#include "support/header_refusals.h"
#include "support/mirror_reference.h"

namespace {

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

// Every header the checks must refuse (the table the unit tests use too),
// run through the tool: its message after its progress line, and the file
// byte for byte as it was. One run per tile width.
TEST(HostileHeaders, EveryRefusedHeaderIsRefusedUnchanged) {
    std::map<int, std::vector<FileCase>> byWidth;
    for (const HeaderRefusal& c : HeaderRefusals()) {
        byWidth[c.tileWidth].push_back(Refused(c.name, c.file, RefusalLine(c.refusal, c.tileWidth)));
    }
    for (const auto& [width, cases] : byWidth) {
        SCOPED_TRACE("tile width " + std::to_string(width));
        RunOverFiles(cases, "*.bmp", std::to_string(width));
    }
}

// Headers at the edges of what is accepted: pixels right after the headers
// (the palette is then taken for the row, as the header says), longer
// headers, a narrower image than the row holds, top-down rows, the planes
// and depth of a plain 8-bit sheet. Each is mirrored exactly in the rows
// its header describes.
TEST(HostileHeaders, HeadersAtTheEdgesOfWhatIsAcceptedAreMirroredAsTheySay) {
    const Bytes sheet = Sheet();
    const auto offset = [&](std::uint32_t value) { return With32(sheet, 10, value); };
    const Bytes narrower = With32(sheet, 18, 24);
    Bytes narrowerAfter = narrower;
    MirrorByBytePairs(narrowerAfter, kPixelStart, 24, 8, false);
    RunOverFiles(
        {
            Accepted("o-after-headers.bmp", offset(54), ReversedRuns(offset(54), 54, 8)),
            Accepted("o-right.bmp", sheet, ReversedRuns(sheet, kPixelStart, 8)),
            Accepted("h-v4.bmp", With32(With32(sheet, 14, 108), 10, kPixelStart),
                     ReversedRuns(With32(sheet, 14, 108), kPixelStart, 8)),
            Accepted("w-24.bmp", narrower, narrowerAfter),
            Accepted("y-top-down.bmp", With32(sheet, 22, 0xFFFFFFFFu),
                     ReversedRuns(With32(sheet, 22, 0xFFFFFFFFu), kPixelStart, 8)),
            Accepted("d-8-planes-1.bmp", PlanesAndBits(1, 8),
                     ReversedRuns(PlanesAndBits(1, 8), kPixelStart, 8)),
        },
        "*.bmp", "8");
}

// The header fields a short file lacks read as zero: a file that passes the
// signature and size check then has no planes.
TEST(HostileHeaders, FilesCutShortAreRefusedUnchanged) {
    RunOverFiles(
        {
            Refused("00.bmp", {}, FailureLine(kMappingObjectFailedMessage, SystemError::EmptyFile)),
            Refused("01.bmp", CutShort(1), kInvalidFormatLine),
            Refused("02.bmp", CutShort(2), kInvalidFormatLine),
            Refused("06.bmp", CutShort(6), kNotFourOrEightBitLine),
            Refused("13.bmp", CutShort(13), kNotFourOrEightBitLine),
            Refused("14.bmp", CutShort(14), kNotFourOrEightBitLine),
            Refused("26.bmp", CutShort(26), kNotFourOrEightBitLine),
            Refused("27.bmp", CutShort(27), kNotFourOrEightBitLine),
            // Everything but the last header byte, and the headers alone:
            // the row they describe is not in the file.
            Refused("53.bmp", CutShort(53), kInvalidFormatLine),
            Refused("54.bmp", CutShort(54), kInvalidFormatLine),
        },
        "*.bmp", "8");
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
        {"2147483646", 0, "2147483646", NotWholeTilesLine(2147483646), 0},
        {"2147483647", 0, "2147483646", NotWholeTilesLine(2147483646), 0},
        // Past 32 bits the digits wrap: 2^32 + 2 is 2, 2^33 + 8 is 8.
        {"4294967298", 0, "2", "", 2},
        {"8589934600", 0, "8", "", 8},
        {"-4294967294", 0, "2", "", 2},
        {"4294967294", 1, "", kUnusableWidthLine, 0},  // -2
        {"4294967295", 1, "", kUnusableWidthLine, 0},  // -1
        {"4294967296", 1, "", kUnusableWidthLine, 0},  // 0
        {"4294967297", 1, "", kUnusableWidthLine, 0},  // 1
        {"2147483648", 1, "", kUnusableWidthLine, 0},  // -2^31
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
