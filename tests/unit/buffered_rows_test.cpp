// Rows read, mirrored and written back band by band through a buffer must
// come out as the engine mirrors them in place through a view, whatever the
// buffer holds: several rows, part of a row, or part of one run.
#include "tile/buffered_rows.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statfs.h>

#include <random>
#include <string>

#include "platform/view_pages.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/scratch_directory.h"
#include "support/sheet_cases.h"
#include "tile/flip_tiles.h"
#include "tile/mirror.h"
#include "unit/layer_open.h"

namespace {

// A file of the given bytes, open for reading and writing through the layer.
class LayerFile {
public:
    LayerFile(const ScratchDirectory& scratch, const Bytes& bytes)
        : path_((scratch.path() / "rows.bin").string()) {
        scratch.Write("rows.bin", bytes);
        handle_ = OpenThroughTheLayer(path_, GENERIC_READ | GENERIC_WRITE, 0);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
    }
    ~LayerFile() { CloseHandle(handle_); }
    HANDLE handle() const { return handle_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    HANDLE handle_;
};

TEST(BufferedRows, EveryBandShapeMirrorsAsTheViewDoes) {
    struct Case {
        const char* name;
        PixelRows rows;  // start, stride, rowBytes, rows, runBytes, fourBit
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {"several padded rows a band", {10, 40, 36, 9, 4, false}, 100},
        {"a band of exactly one row", {7, 40, 36, 5, 6, false}, 36},
        {"rows in bands of whole runs", {3, 100, 96, 4, 8, false}, 20},
        {"4-bit rows of odd runs in bands", {5, 36, 33, 3, 3, true}, 7},
        {"runs longer than the buffer", {9, 204, 200, 3, 100, false}, 16},
        {"4-bit odd runs longer than the buffer", {2, 136, 133, 2, 133, true}, 10},
        {"a run one byte longer than the buffer", {0, 68, 66, 2, 33, false}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t end = c.rows.start + (c.rows.rows - 1) * c.rows.stride + c.rows.rowBytes;
        // Bytes after the last row, which nothing may touch.
        const Bytes before = RandomBytes(end + 13, 7);
        Bytes expected = before;
        MirrorRows(expected.data(), c.rows);
        ScratchDirectory scratch;
        Bytes memory(c.capacity);
        const RowBuffer buffer{memory.data(), c.capacity};
        volatile bool storing = false;
        {
            LayerFile file(scratch, before);
            EXPECT_TRUE(TurnRowsThroughBuffer(file.handle(), c.rows, buffer, &storing));
        }
        EXPECT_TRUE(storing);
        EXPECT_EQ(scratch.Read("rows.bin"), expected);
    }
}

// A read that fails before the first write leaves the file as it was and
// says so; one after it says the file was written to.
TEST(BufferedRows, AReadThatFailsTellsWhetherAnythingWasWritten) {
    const PixelRows rows{0, 16, 16, 4, 4, false};  // 64 bytes of rows
    struct Case {
        std::size_t fileBytes;  // the file ends inside the rows
        std::uint32_t capacity;
        bool written;
    };
    for (const Case& c : {Case{40, 64, false}, Case{40, 16, true}}) {
        SCOPED_TRACE(c.capacity);
        ScratchDirectory scratch;
        const Bytes before = RandomBytes(c.fileBytes, 3);
        Bytes memory(c.capacity);
        volatile bool storing = false;
        {
            LayerFile file(scratch, before);
            SetLastError(NO_ERROR);
            EXPECT_FALSE(TurnRowsThroughBuffer(file.handle(), rows, {memory.data(), c.capacity},
                                               &storing));
            EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
        }
        EXPECT_EQ(storing, c.written);
        EXPECT_EQ(scratch.Read("rows.bin") == before, !c.written);
    }
}

// Whole sheets, through the buffer both ways a sheet goes (read whole when
// it fits, else its headers first and its rows in bands), as in memory.
TEST(BufferedRows, SheetsComeOutAsThroughAView) {
    for (const SheetCase& sheet : SheetCases()) {
        SCOPED_TRACE(Describe(sheet));
        std::mt19937 random(11);
        const Bytes original = MakeRandomSheet(sheet.shape, random);
        for (const std::uint32_t capacity :
             {static_cast<std::uint32_t>(original.size()), std::uint32_t{24}}) {
            SCOPED_TRACE(capacity);
            ScratchDirectory scratch;
            Bytes memory(capacity);
            volatile bool storing = false;
            bool ran = false;
            std::string output;
            {
                LayerFile file(scratch, original);
                FileMeasure measure{};
                ASSERT_TRUE(MeasureOpenFile(file.handle(), &measure));
                const FileView view{file.handle(), nullptr, measure.size, &measure};
                output = CaptureOutput([&] {
                    ran = FlipTilesThroughBuffer(view, sheet.job, {memory.data(), capacity},
                                                 &storing);
                });
            }
            EXPECT_TRUE(ran);
            EXPECT_EQ(output, "");
            EXPECT_EQ(scratch.Read("rows.bin"), MirrorTilesByPixel(original, sheet.job.tileWidth));
        }
    }
}

// A sheet refused by its checks is never written, however it is read.
TEST(BufferedRows, ARefusedSheetIsNeverWritten) {
    Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y; });
    for (const std::uint32_t capacity : {static_cast<std::uint32_t>(sheet.size()), std::uint32_t{24}}) {
        ScratchDirectory scratch;
        Bytes memory(capacity);
        volatile bool storing = false;
        bool ran = false;
        {
            LayerFile file(scratch, sheet);
            FileMeasure measure{};
            ASSERT_TRUE(MeasureOpenFile(file.handle(), &measure));
            const FileView view{file.handle(), nullptr, measure.size, &measure};
            CaptureOutput([&] {
                ran = FlipTilesThroughBuffer(view, MirrorTilesJob(12), {memory.data(), capacity}, &storing);
            });
        }
        EXPECT_TRUE(ran);
        EXPECT_FALSE(storing);
        EXPECT_EQ(scratch.Read("rows.bin"), sheet);
    }
}

// The one place that decides: a plain file held alone goes through the
// buffer; one that lies on huge pages, or is not held alone, is mapped (one
// that reaches past the run's limit on the size of the files it writes too:
// the limit is asked once a run, and the end-to-end tests run the tool
// under one).
TEST(WayForRows, APlainFileGoesThroughTheBufferElseTheView) {
    ScratchDirectory scratch;
    LayerFile file(scratch, RandomBytes(5000, 1));
    FileMeasure measure{};
    ASSERT_TRUE(MeasureOpenFile(file.handle(), &measure));
    struct statfs system;
    ASSERT_EQ(statfs(scratch.path().c_str(), &system), 0);
    constexpr unsigned long kBtrfs = 0x9123683EUL;
    if (static_cast<unsigned long>(system.f_type) == kBtrfs || measure.system.st_blksize >= (2 << 20)) {
        GTEST_SKIP() << "the scratch folder's file system is one whose files are mapped";
    }
    EXPECT_EQ(WayForRows(file.handle(), measure), RowsWay::ThroughBuffer);

    FileMeasure huge = measure;
    huge.system.st_blksize = 2 << 20;
    EXPECT_EQ(WayForRows(file.handle(), huge), RowsWay::ThroughView);


    // Not held alone (opened to be shared, as by a look): mapped.
    scratch.Write("shared.bin", RandomBytes(5000, 2));
    const HANDLE shared = OpenThroughTheLayer((scratch.path() / "shared.bin").string(),
                                              GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    FileMeasure sharedMeasure{};
    ASSERT_TRUE(MeasureOpenFile(shared, &sharedMeasure));
    EXPECT_EQ(WayForRows(shared, sharedMeasure), RowsWay::ThroughView);
    CloseHandle(shared);
}

}  // namespace
