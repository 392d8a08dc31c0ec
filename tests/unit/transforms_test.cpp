// Every transform of every tile, on every sheet shape of the shared table,
// equal to the pixel-by-pixel reference whichever way a file's rows go:
// in memory (a view), through the buffer in place (whole, in bands of
// tiles, a pair of rows a piece at a time), and into a copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/output_folder.h"
#include "platform/view_pages.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/expected_output.h"
#include "support/scratch_directory.h"
#include "support/sheet_cases.h"
#include "tile/flip_tiles.h"
#include "unit/layer_open.h"

namespace {

namespace fs = std::filesystem;

// The heights each sheet is turned at: the whole sheet, and its smallest
// height of tiles above 1 where that is less.
std::vector<int> TileHeights(int rows) {
    std::vector<int> heights = {rows};
    for (int height = 2; height < rows; ++height) {
        if (rows % height == 0) {
            heights.push_back(height);
            break;
        }
    }
    return heights;
}

// The jobs a sheet case is turned with.
std::vector<Job> Jobs(const SheetCase& sheet) {
    std::vector<Job> jobs;
    for (const int height : TileHeights(sheet.shape.height)) {
        for (const Transform transform :
             {Transform::MirrorTiles, Transform::FlipTiles, Transform::TurnTiles}) {
            jobs.push_back(Job{transform, sheet.job.tileWidth, height});
        }
    }
    return jobs;
}

std::string Describe(const Job& job) {
    const char* names[] = {"mirrored", "flipped", "turned"};
    return std::string(names[static_cast<int>(job.transform)]) + " " +
           std::to_string(job.tileWidth) + "x" + std::to_string(job.tileHeight);
}

// Buffers that hold the sheet whole, some rows, and a piece of a row.
std::vector<std::uint32_t> Capacities(const Bytes& sheet) {
    return {static_cast<std::uint32_t>(sheet.size()), 24, 6};
}

// 4-bit tiles of an odd width, mirrored, need two of them in the buffer.
bool NeedsMore(const Job& job, const SheetCase& sheet, std::uint32_t capacity) {
    return job.transform != Transform::FlipTiles && sheet.shape.bits == 4 &&
           job.tileWidth % 2 != 0 && capacity < static_cast<std::uint32_t>(job.tileWidth);
}

TEST(Transforms, EveryTileIsTurnedInMemoryAsTheReferenceTurnsIt) {
    for (const SheetCase& sheet : SheetCases()) {
        std::mt19937 random(41);
        const Bytes original = MakeRandomSheet(sheet.shape, random);
        for (const Job& job : Jobs(sheet)) {
            SCOPED_TRACE(Describe(sheet) + ", " + Describe(job));
            Bytes bytes = original;
            bool accepted = false;
            const std::string said = CaptureOutput([&] {
                accepted = FlipTiles({INVALID_HANDLE_VALUE, bytes.data(),
                                      static_cast<DWORD>(bytes.size())},
                                     job);
            });
            EXPECT_TRUE(accepted) << said;
            EXPECT_EQ(bytes, TransformTilesByPixel(original, job));
        }
    }
}

// Every sheet of the table, random pixels drawn from seed, with each of
// its jobs at each buffer size it can go through.
void ForEveryJobAndBuffer(
    unsigned seed,
    const std::function<void(const Bytes& original, const Job& job, std::uint32_t capacity)>& run) {
    for (const SheetCase& sheet : SheetCases()) {
        std::mt19937 random(seed);
        const Bytes original = MakeRandomSheet(sheet.shape, random);
        for (const Job& job : Jobs(sheet)) {
            for (const std::uint32_t capacity : Capacities(original)) {
                if (NeedsMore(job, sheet, capacity)) {
                    continue;
                }
                SCOPED_TRACE(Describe(sheet) + ", " + Describe(job) + ", buffer " +
                             std::to_string(capacity));
                run(original, job, capacity);
            }
        }
    }
}

TEST(Transforms, EveryTileIsTurnedThroughTheBufferAsTheReferenceTurnsIt) {
    ForEveryJobAndBuffer(43, [](const Bytes& original, const Job& job, std::uint32_t capacity) {
        ScratchDirectory scratch;
        scratch.Write("sheet.bmp", original);
        Bytes memory(capacity);
        volatile bool storing = false;
        bool ran = false;
        std::string said;
        {
            const HANDLE file = OpenThroughTheLayer((scratch.path() / "sheet.bmp").string(),
                                                    GENERIC_READ | GENERIC_WRITE, 0);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FileMeasure measure{};
            ASSERT_TRUE(MeasureOpenFile(file, &measure));
            said = CaptureOutput([&] {
                ran = FlipTilesThroughBuffer({file, nullptr, measure.size, &measure}, job,
                                             {memory.data(), capacity}, &storing);
            });
            CloseHandle(file);
        }
        EXPECT_TRUE(ran && said.empty()) << said;
        EXPECT_EQ(scratch.Read("sheet.bmp"), TransformTilesByPixel(original, job));
    });
}

TEST(Transforms, EveryCopyIsTheSheetTurnedAsTheReferenceTurnsIt) {
    ForEveryJobAndBuffer(47, [](const Bytes& original, const Job& job, std::uint32_t capacity) {
        ScratchDirectory scratch;
        scratch.Write("sheet.bmp", original);
        fs::create_directory(scratch.path() / "out");
        Bytes memory(capacity);
        const RowBuffer buffer{memory.data(), capacity};
        {
            const HANDLE file = OpenThroughTheLayer((scratch.path() / "sheet.bmp").string(),
                                                    GENERIC_READ, 0);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FileMeasure measure{};
            ASSERT_TRUE(MeasureOpenFile(file, &measure));
            const FileView source{file, nullptr, measure.size, &measure};
            const std::string out = (scratch.path() / "out").string();
            OutputFolder output{};
            ASSERT_TRUE(OpenOutputFolderUtf8(out.c_str(), &output));
            PixelRows rows{};
            bool accepted = false;
            const std::string said = CaptureOutput(
                [&] { accepted = CheckSourceOfCopy(source, job, buffer, &rows); });
            ASSERT_TRUE(accepted) << said;
            char copyName[CopyNameCapacity];
            const HANDLE copy = CreateCopyUtf8(output, copyName);
            ASSERT_NE(copy, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(WriteTurnedCopy(source, rows, buffer, copy));
            EXPECT_TRUE(PutCopyInPlaceUtf8(output, copy, copyName, "sheet.bmp"));
            CloseOutputFolder(output);
            CloseHandle(file);
        }
        EXPECT_EQ(scratch.Read("out/sheet.bmp"), TransformTilesByPixel(original, job));
        EXPECT_EQ(scratch.Read("sheet.bmp"), original);
    });
}

// A height given is held to the sheet, for the mirror too: a sheet whose
// rows are no whole number of tiles of it is refused, with the height, and
// left as it was.
TEST(Transforms, AHeightThatIsNoWholeNumberOfTheRowsRefusesTheSheet) {
    const Bytes sheet = MakeSheet({8, 32, 6, false}, [](int x, int y) { return x + y; });
    for (const Transform transform :
         {Transform::MirrorTiles, Transform::FlipTiles, Transform::TurnTiles}) {
        for (const int height : {4, 5, 7}) {
            Bytes bytes = sheet;
            bool accepted = true;
            const std::string said = CaptureOutput([&] {
                SetLastError(NO_ERROR);
                accepted = FlipTiles({INVALID_HANDLE_VALUE, bytes.data(),
                                      static_cast<DWORD>(bytes.size())},
                                     Job{transform, 16, height});
            });
            EXPECT_FALSE(accepted);
            EXPECT_EQ(said, NotWholeTileRowsLine(height));
            EXPECT_EQ(bytes, sheet);
        }
    }
    // The width's reason comes first, and names the width.
    Bytes bytes = sheet;
    const std::string said = CaptureOutput([&] {
        FlipTiles({INVALID_HANDLE_VALUE, bytes.data(), static_cast<DWORD>(bytes.size())},
                  Job{Transform::FlipTiles, 12, 4});
    });
    EXPECT_EQ(said, NotWholeTilesLine(12));
}

}  // namespace
