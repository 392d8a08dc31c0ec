// Tile sheets of many shapes, mirrored by the tool and compared byte by byte
// with a tile-by-tile mirror worked out from the image's own geometry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/sheet_assertions.h"
#include "support/sheet_cases.h"

namespace {

// However large the sheet, the run's memory stays small: on Linux its rows
// go through a buffer of the run's own, band by band, where a view of the
// whole file would count every page it touched (a 256 MiB sheet took
// 256 MiB). Under qemu-user the emulator's own memory is counted too, and
// still fits. Windows maps the file, as it was made to.
TEST(Sheets, ALargeSheetTakesLittleMemory) {
    if (ToolIsWindows()) {
        GTEST_SKIP() << "Windows maps every file: the memory a sheet takes is its view's";
    }
    constexpr std::uint64_t kSize = 1088 + (256ull << 20);
    constexpr long kMostKiB = 64 << 10;
    ScratchDirectory scratch;
    const auto path = scratch.path() / "large.bmp";
    {
        std::ofstream out(path, std::ios::binary);
        const Bytes headers = MakeHeadersOfLargeBitmap(kSize, 1088, 64);
        out.write(reinterpret_cast<const char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
        std::string ramps(1 << 20, '\0');
        for (std::size_t i = 0; i < ramps.size(); ++i) {
            ramps[i] = static_cast<char>(i % 16);
        }
        for (int i = 0; i < 256; ++i) {
            out.write(ramps.data(), static_cast<std::streamsize>(ramps.size()));
        }
    }
    const RunningTool tool = StartTool(scratch.path(), {"large.bmp", "16"});
    const std::string output = ReadAll(tool.output);
    close(tool.output);
    int status = 0;
    struct rusage usage {};
    while (wait4(tool.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_LT(usage.ru_maxrss, kMostKiB) << "KiB at most, mirroring a 256 MiB sheet";
    // And mirrored: every run of 16 bytes now descends.
    std::ifstream in(path, std::ios::binary);
    in.seekg(1088);
    std::string band(1 << 20, '\0');
    std::size_t wrong = 0;
    for (int i = 0; i < 256; ++i) {
        in.read(band.data(), static_cast<std::streamsize>(band.size()));
        for (std::size_t j = 0; j < band.size(); ++j) {
            wrong += band[j] != static_cast<char>(15 - j % 16) ? 1 : 0;
        }
    }
    EXPECT_TRUE(in.good());
    EXPECT_EQ(wrong, 0u);
}

TEST(Sheets, EveryTileIsMirroredWhereItStands) {
    std::mt19937 random(4216);
    ScratchDirectory scratch;
    for (const SheetCase& c : SheetCases()) {
        const Bytes sheet = MakeRandomSheet(c.shape, random);
        scratch.Write("sheet.bmp", sheet);
        const ToolRun run = RunTool(scratch.path(), {"sheet.bmp", std::to_string(c.job.tileWidth)});
        EXPECT_EQ(run.status, 0) << Describe(c);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("sheet.bmp", c.job.tileWidth)))
            << Describe(c);
        EXPECT_TRUE(TilesMirrored(sheet, scratch.Read("sheet.bmp"), c.job.tileWidth)) << Describe(c);
    }
}

// The flip and the half turn, each tile's rows as high as the sheet, in
// turn over the table's shapes (one run a sheet), in place and into a
// folder: every tile turned where it stands, every other byte as it was.
TEST(Sheets, EveryTileIsFlippedOrTurnedWhereItStands) {
    std::mt19937 random(5150);
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path() / "out");
    int index = 0;
    for (const SheetCase& c : SheetCases()) {
        const bool flip = index % 2 == 0;
        const bool copy = index % 3 == 0;
        ++index;
        const Job job{flip ? Transform::FlipTiles : Transform::TurnTiles, c.job.tileWidth,
                      c.shape.height};
        const std::string size = std::to_string(c.job.tileWidth) + "x" + std::to_string(c.shape.height);
        const Bytes sheet = MakeRandomSheet(c.shape, random);
        scratch.Write("sheet.bmp", sheet);
        std::vector<std::string> words = {flip ? "--flip" : "--turn", "sheet.bmp", size};
        if (copy) {
            words.insert(words.begin(), {"--output", "out"});
        }
        const ToolRun run = RunTool(scratch.path(), words);
        const std::string what = flip ? "flipped top to bottom" : "turned half around";
        EXPECT_EQ(run.status, 0) << Describe(c);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingSizedLine("sheet.bmp", c.job.tileWidth,
                                                                            c.shape.height, what)))
            << Describe(c);
        EXPECT_EQ(scratch.Read(copy ? "out/sheet.bmp" : "sheet.bmp"),
                  TransformTilesByPixel(sheet, job))
            << Describe(c) << (flip ? ", flipped" : ", turned") << (copy ? " into a copy" : "");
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

// Sheets of 2 MiB and more on a tmpfs, of small pages and of huge ones,
// where the pages are made ready otherwise than on a disk: every tile
// mirrored, in rows that are partly a hole too, and what follows the rows
// left as it was.
TEST(Sheets, LargeSheetsInMemoryAreMirroredExactly) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    std::mt19937 random(35);
    for (const char* options : {"64m", "64m,huge=within_size"}) {
        SCOPED_TRACE(options);
        ScratchDirectory scratch;
        const auto memory = SmallFileSystem::Tmpfs(scratch.path() / "memory", options);
        ASSERT_TRUE(memory);
        const Bytes eightBit = MakeRandomSheet({8, 2048, 1100, false, 124, 3000}, random);
        const Bytes fourBit = MakeRandomSheet({4, 4096, 1030, true}, random);
        scratch.Write("memory/a-8bit.bmp", eightBit);
        scratch.Write("memory/b-4bit.bmp", fourBit);
        scratch.Write("memory/c-holed.bmp", eightBit);
        const int fd = open((memory->at() / "c-holed.bmp").c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 1 << 20, 1 << 20), 0)
            << std::strerror(errno);
        close(fd);
        const Bytes holed = scratch.Read("memory/c-holed.bmp");

        const ToolRun run = RunTool(memory->at(), {"?-*.bmp", "16"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a-8bit.bmp", 16) +
                                                  ProcessingLine("b-4bit.bmp", 16) +
                                                  ProcessingLine("c-holed.bmp", 16)));
        EXPECT_TRUE(TilesMirrored(eightBit, scratch.Read("memory/a-8bit.bmp"), 16));
        EXPECT_TRUE(TilesMirrored(fourBit, scratch.Read("memory/b-4bit.bmp"), 16));
        EXPECT_TRUE(TilesMirrored(holed, scratch.Read("memory/c-holed.bmp"), 16));
    }
}

}  // namespace
