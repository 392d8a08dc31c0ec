// Tile sheets of many shapes, mirrored by the tool and compared byte by byte
// with a tile-by-tile mirror worked out from the image's own geometry.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "e2e/tool_runner.h"
#include "support/sheet_assertions.h"

namespace {

struct SheetCase {
    SheetShape shape;
    int tileWidth;
};

TEST(Sheets, EveryTileIsMirroredWhereItStands) {
    const SheetCase cases[] = {
        {{8, 128, 32, false}, 16}, {{8, 128, 32, true}, 16}, {{8, 96, 7, false}, 32},
        {{8, 60, 5, false}, 4},    {{8, 24, 3, true}, 6},    {{8, 256, 3, false}, 64},
        {{4, 128, 32, false}, 16}, {{4, 128, 32, true}, 8},  {{4, 40, 6, false}, 8},
        {{4, 12, 5, true}, 4},     {{4, 24, 4, false}, 6},   {{4, 48, 2, false}, 2},
        // Padded rows, and a V5 header with a colour profile after the rows.
        {{8, 6, 5, false}, 6},     {{8, 18, 3, true}, 6},    {{8, 100, 4, false}, 20},
        {{4, 10, 3, false}, 10},   {{4, 6, 2, true}, 2},     {{8, 18, 4, false, 124, 3144}, 6},
    };
    std::mt19937 random(4216);
    ScratchDirectory scratch;
    for (const SheetCase& c : cases) {
        const std::string label = std::to_string(c.shape.bits) + "-bit " +
                                  std::to_string(c.shape.width) + "x" +
                                  std::to_string(c.shape.height) +
                                  (c.shape.topDown ? " top-down" : "") + ", tiles of " +
                                  std::to_string(c.tileWidth);
        const Bytes sheet = MakeRandomSheet(c.shape, random);
        scratch.Write("sheet.bmp", sheet);
        const ToolRun run = RunTool(scratch.path(), {"sheet.bmp", std::to_string(c.tileWidth)});
        EXPECT_EQ(run.status, 0) << label;
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("sheet.bmp", c.tileWidth)))
            << label;
        EXPECT_TRUE(TilesMirrored(sheet, scratch.Read("sheet.bmp"), c.tileWidth)) << label;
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
