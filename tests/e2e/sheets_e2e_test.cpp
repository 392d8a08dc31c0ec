// Tile sheets of many shapes, mirrored by the tool and compared byte by byte
// with a tile-by-tile mirror worked out from the image's own geometry.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "e2e/tool_runner.h"
#include "support/sheet_assertions.h"
#include "support/sheet_cases.h"

namespace {

TEST(Sheets, EveryTileIsMirroredWhereItStands) {
    std::mt19937 random(4216);
    ScratchDirectory scratch;
    for (const SheetCase& c : SheetCases()) {
        const Bytes sheet = MakeRandomSheet(c.shape, random);
        scratch.Write("sheet.bmp", sheet);
        const ToolRun run = RunTool(scratch.path(), {"sheet.bmp", std::to_string(c.tileWidth)});
        EXPECT_EQ(run.status, 0) << Describe(c);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("sheet.bmp", c.tileWidth)))
            << Describe(c);
        EXPECT_TRUE(TilesMirrored(sheet, scratch.Read("sheet.bmp"), c.tileWidth)) << Describe(c);
    }
}

TEST(Sheets, TheExampleSheetsAreMirroredExactly) {
    ScratchDirectory scratch;
    for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_EXAMPLES)) {
        std::filesystem::copy_file(entry.path(), scratch.path() / entry.path().filename());
    }
    std::vector<std::pair<std::string, Bytes>> originals;
    for (const char* name : {"sprites-8bit.bmp", "glyphs-4bit.bmp"}) {
        originals.emplace_back(name, scratch.Read(name));
        ASSERT_FALSE(originals.back().second.empty()) << name;
    }
    const ToolRun run = RunTool(scratch.path(), {"*.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    for (const auto& [name, before] : originals) {
        EXPECT_TRUE(TilesMirrored(before, scratch.Read(name), 16)) << name;
    }
}

}  // namespace
