// A mirrored copy must hold every byte of its sheet, the tiles mirrored as
// in place, however the buffer cuts the sheet (whole, in bands of rows,
// pieces of a row, ends of a run), and the sheet must only be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/output_folder.h"
#include "platform/view_pages.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/scratch_directory.h"
#include "support/sheet_cases.h"
#include "tile/buffered_rows.h"
#include "tile/flip_tiles.h"
#include "tile/mirror.h"
#include "tile/mirrored_copies.h"
#include "unit/layer_open.h"

namespace {

namespace fs = std::filesystem;

// The entries of a folder, by name.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The scratch folder's sheet.bmp, read alone as a copy's source is (held by
// a lease: the test reads it only once the bench is gone), and the folder
// out/ beside it, which copies go to.
class CopyBench {
public:
    CopyBench(const ScratchDirectory& scratch, const Bytes& sheet) : scratch_(scratch) {
        scratch_.Write("sheet.bmp", sheet);
        fs::create_directory(scratch_.path() / "out");
        source_ = OpenThroughTheLayer((scratch_.path() / "sheet.bmp").string(), GENERIC_READ, 0);
        EXPECT_NE(source_, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(MeasureOpenFile(source_, &measure_));
        outPath_ = (scratch_.path() / "out").string();
        EXPECT_TRUE(OpenOutputFolderUtf8(outPath_.c_str(), &output_));
    }
    ~CopyBench() {
        CloseOutputFolder(output_);
        CloseHandle(source_);
    }
    FileView Source() const { return {source_, nullptr, measure_.size, &measure_}; }
    const OutputFolder& Output() const { return output_; }
    const ScratchDirectory& Scratch() const { return scratch_; }

private:
    const ScratchDirectory& scratch_;
    HANDLE source_ = INVALID_HANDLE_VALUE;
    FileMeasure measure_{};
    std::string outPath_;
    OutputFolder output_{};
};

TEST(MirroredCopies, EverySheetIsCopiedWithItsTilesMirroredWhateverTheBuffer) {
    for (const SheetCase& sheet : SheetCases()) {
        SCOPED_TRACE(Describe(sheet));
        std::mt19937 random(29);
        const Bytes original = MakeRandomSheet(sheet.shape, random);
        for (const std::uint32_t capacity :
             {static_cast<std::uint32_t>(original.size()), std::uint32_t{24}, std::uint32_t{5}}) {
            SCOPED_TRACE(capacity);
            ScratchDirectory scratch;
            Bytes memory(capacity);
            const RowBuffer buffer{memory.data(), capacity};
            {
                CopyBench bench(scratch, original);
                PixelRows rows{};
                bool accepted = false;
                const std::string said = CaptureOutput([&] {
                    accepted = CheckSourceOfCopy(bench.Source(), sheet.job,
                                                 buffer, &rows);
                });
                ASSERT_TRUE(accepted) << said;
                if (rows.oddNibbleTile != 0 && capacity < rows.runBytes) {
                    // Two odd 4-bit tiles are the least a buffer must hold.
                    continue;
                }
                char copyName[CopyNameCapacity];
                const HANDLE copy = CreateCopyUtf8(bench.Output(), copyName);
                ASSERT_NE(copy, INVALID_HANDLE_VALUE);
                ASSERT_TRUE(WriteTurnedCopy(bench.Source(), rows, buffer, copy));
                ASSERT_TRUE(PutCopyInPlaceUtf8(bench.Output(), copy, copyName, "sheet.bmp"));
            }
            EXPECT_EQ(scratch.Read("out/sheet.bmp"), MirrorTilesByPixel(original, sheet.job.tileWidth));
            EXPECT_EQ(scratch.Read("sheet.bmp"), original);
            EXPECT_EQ(Entries(scratch.path() / "out"), std::vector<std::string>{"sheet.bmp"});
        }
    }
}

// The band walker's own shapes, each byte of the file at its place in the
// copy: the headers before the rows, the padding between long rows (which
// the walk in place never writes), and what follows the last row.
TEST(MirroredCopies, EveryBandShapeCopiesEveryByte) {
    struct Case {
        const char* name;
        PixelRows rows;  // start, stride, rowBytes, rows, runBytes, fourBit
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {"several padded rows a band", {10, 40, 36, 9, 4, false}, 100},
        {"rows in bands of whole runs", {3, 100, 96, 4, 8, false}, 20},
        {"padded rows longer than the buffer", {3, 102, 96, 4, 8, false}, 20},
        {"runs longer than the buffer", {9, 204, 200, 3, 100, false}, 16},
        {"4-bit odd runs longer than the buffer", {2, 136, 133, 2, 133, true}, 10},
        {"headers longer than the buffer", {70, 8, 8, 2, 4, false}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t end = c.rows.start + (c.rows.rows - 1) * c.rows.stride + c.rows.rowBytes;
        const Bytes before = RandomBytes(end + 13, 5);
        Bytes expected = before;
        MirrorRows(expected.data(), c.rows);
        ScratchDirectory scratch;
        {
            CopyBench bench(scratch, before);
            Bytes memory(c.capacity);
            char copyName[CopyNameCapacity];
            const HANDLE copy = CreateCopyUtf8(bench.Output(), copyName);
            ASSERT_NE(copy, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(WriteTurnedCopyThroughBuffer(bench.Source().file,
                                                       static_cast<std::uint32_t>(before.size()),
                                                       c.rows, {memory.data(), c.capacity}, copy));
            ASSERT_TRUE(PutCopyInPlaceUtf8(bench.Output(), copy, copyName, "sheet.bmp"));
        }
        EXPECT_EQ(scratch.Read("out/sheet.bmp"), expected);
        EXPECT_EQ(scratch.Read("sheet.bmp"), before);
    }
}

// A copy given up leaves the folder as it was: nothing of it stays, and the
// file it would have replaced keeps its bytes.
TEST(MirroredCopies, ACopyDiscardedLeavesTheFolderAsItWas) {
    ScratchDirectory scratch;
    CopyBench bench(scratch, RandomBytes(100, 3));
    const Bytes old = RandomBytes(50, 4);
    bench.Scratch().Write("out/sheet.bmp", old);
    char copyName[CopyNameCapacity];
    const HANDLE copy = CreateCopyUtf8(bench.Output(), copyName);
    ASSERT_NE(copy, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteBytesAt(copy, 0, "partial", 7));
    SetLastError(ERROR_GEN_FAILURE);
    DiscardCopyUtf8(bench.Output(), copy, copyName);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << "the failure reported is the one that made it go";
    EXPECT_EQ(Entries(bench.Scratch().path() / "out"), std::vector<std::string>{"sheet.bmp"});
    EXPECT_EQ(bench.Scratch().Read("out/sheet.bmp"), old);
}

// A sheet the tool could not hold alone (here its lease given up, as on a
// file system without leases) that another program writes while it is read
// is told changed, by its size or its times: a copy of it is given up.
TEST(MirroredCopies, ASheetWrittenWhileItIsReadIsToldChanged) {
    const Bytes sheet = RandomBytes(4096, 8);
    for (const bool grown : {false, true}) {
        SCOPED_TRACE(grown ? "grown" : "written in place");
        ScratchDirectory scratch;
        CopyBench bench(scratch, sheet);
        const FileView source = bench.Source();
        EXPECT_TRUE(StillAsMeasured(source.file, *source.measure));
        const fs::path path = scratch.path() / "sheet.bmp";
        struct stat file {};
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            const int fd = std::atoi(entry.path().filename().c_str());
            struct stat held {};
            if (fstat(fd, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino) {
                fcntl(fd, F_SETLEASE, F_UNLCK);
            }
        }
        // Past the clock's coarse tick, where a kernel keeps its times by it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::fstream other(path, std::ios::binary | std::ios::in | std::ios::out);
            other.seekp(grown ? 4096 : 100);
            other.put('x');
        }
        SetLastError(NO_ERROR);
        EXPECT_FALSE(StillAsMeasured(source.file, *source.measure));
        EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    }
}

// Where a copy's name is written: the folder as typed, a separator unless
// it ends in one.
TEST(MirroredCopies, TheOutputPathIsTheFolderAsTypedAndTheName) {
    char path[PathCapacity];
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {
        {"out", "out/a.bmp"},
        {"out/", "out/a.bmp"},
        {"/tmp/build/sheets", "/tmp/build/sheets/a.bmp"},
        {".", "./a.bmp"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(JoinFolderAndName(c.folder, "a.bmp", path));
        EXPECT_STREQ(path, c.expected);
    }
    const std::string longest(PathCapacity - 6, 'd');  // one byte too many with "/a.bmp"
    EXPECT_FALSE(JoinFolderAndName(longest.c_str(), "a.bmp", path));
}

}  // namespace
