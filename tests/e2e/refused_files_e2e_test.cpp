// A refused file is untouched on disk as well as in its bytes: its
// modification and change times stay, and a sparse file stays sparse, even
// on a file system with no room left for its holes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/mirror_reference.h"
#include "tile/bitmap_layout.h"

namespace {

struct DiskState {
    timespec modified;
    timespec changed;
    blkcnt_t blocks;
};

DiskState StateOnDisk(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return {status.st_mtim, status.st_ctim, status.st_blocks};
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Windows keeps file times in units of 100 ns: a time it has set back is
// the same time to that unit.
bool SameTimeAsTheToolKeepsIt(const timespec& a, const timespec& b) {
    if (!ToolIsWindows()) {
        return SameTime(a, b);
    }
    return a.tv_sec == b.tv_sec && a.tv_nsec / 100 == b.tv_nsec / 100;
}

// changeTime: whether the change time must have stayed too; it cannot be set
// back once the file's pages have been made writable.
testing::AssertionResult Untouched(const std::filesystem::path& path, const DiskState& before,
                                   bool changeTime = true) {
    const DiskState after = StateOnDisk(path);
    if (!SameTimeAsTheToolKeepsIt(after.modified, before.modified)) {
        return testing::AssertionFailure() << path.filename() << ": modification time changed";
    }
    if (changeTime && !SameTime(after.changed, before.changed)) {
        return testing::AssertionFailure() << path.filename() << ": change time changed";
    }
    if (after.blocks != before.blocks) {
        return testing::AssertionFailure() << path.filename() << ": " << before.blocks
                                           << " blocks became " << after.blocks;
    }
    return testing::AssertionSuccess();
}

// Far enough apart that the file system's clock shows a change.
void LetTheClockMove() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// An 8-bit sheet of rows of width pixels, size bytes in all, of which only
// the headers are written: the rest is a hole.
void WriteSparseSheet(const std::filesystem::path& path, std::uint64_t size, std::uint32_t width) {
    const Bytes headers = MakeHeadersOfLargeBitmap(size, 1088, width);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(headers.data()),
               static_cast<std::streamsize>(headers.size()));
    std::filesystem::resize_file(path, size);
}

// A valid sheet, size bytes long, whose rows are a hole but for the first
// 64 KiB and 4 KiB in the middle, as sheets grown by seeking are.
void WriteSheetWithHoles(const std::filesystem::path& path, std::uint64_t size) {
    WriteSparseSheet(path, size, 4096);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string data(65536, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i % 251);
    }
    file.seekp(1088);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.seekp(static_cast<std::streamoff>(size / 2));
    file.write(data.data(), 4096);
}

Bytes FileStart(const std::filesystem::path& path, std::size_t bytes) {
    std::ifstream file(path, std::ios::binary);
    Bytes start(bytes);
    file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    return start;
}

TEST(RefusedFiles, KeepTheirTimesAndTheirBlocks) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 48, 4, false}, [](int x, int y) { return x + y; });
    const Bytes good = MakeSheet({8, 64, 4, false}, [](int x, int y) { return x * y; });
    Bytes compressed = good;
    PutLe32(compressed, bitmap::kCompressionOffset, 1);
    Bytes rowsMissing = good;
    PutLe32(rowsMissing, bitmap::kHeightOffset, 5);
    scratch.Write("a-notes.txt", Bytes(20000, 'x'));
    scratch.Write("b-compressed.bmp", compressed);
    scratch.Write("c-rows-missing.bmp", rowsMissing);
    scratch.Write("d-good.bmp", good);
    // Neither 48 nor 4,104 pixels are a whole number of tiles of 32.
    scratch.Write("e-not-whole-tiles.bmp", sheet);
    WriteSparseSheet(scratch.path() / "f-sparse.bmp", 64u << 20, 4104);

    const char* refused[] = {"a-notes.txt", "b-compressed.bmp", "c-rows-missing.bmp",
                             "e-not-whole-tiles.bmp", "f-sparse.bmp"};
    std::map<std::string, DiskState> before;
    for (const char* name : refused) {
        before[name] = StateOnDisk(scratch.path() / name);
    }
    const DiskState goodBefore = StateOnDisk(scratch.path() / "d-good.bmp");
    LetTheClockMove();

    const ToolRun run = RunTool(scratch.path(), {"*", "32"});
    EXPECT_EQ(run.status, 0);
    for (const char* name : refused) {
        EXPECT_TRUE(Untouched(scratch.path() / name, before[name]));
    }
    EXPECT_EQ(scratch.Read("b-compressed.bmp"), compressed);
    EXPECT_EQ(scratch.Read("c-rows-missing.bmp"), rowsMissing);
    EXPECT_EQ(scratch.Read("e-not-whole-tiles.bmp"), sheet);
    // The one file mirrored shows that the test sees a change where there is one.
    EXPECT_FALSE(Untouched(scratch.path() / "d-good.bmp", goodBefore));
    EXPECT_EQ(scratch.Read("d-good.bmp"), MirrorTilesByPixel(good, 32));
}

// A refused sparse file on a file system without room for its holes: it is
// refused for what it is, and the file system keeps its room.
TEST(RefusedFiles, ASparseFileOnAFullFileSystemStaysSparse) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    const auto disk = SmallFileSystem::Tmpfs(small, "1m");
    ASSERT_TRUE(disk);
    const auto path = small / "sparse.bmp";
    WriteSparseSheet(path, 8u << 20, 4096);
    const DiskState before = StateOnDisk(path);
    const Bytes headers = MakeHeadersOfLargeBitmap(8u << 20, 1088, 4096);
    LetTheClockMove();

    // 4,096 pixels are not a whole number of tiles of 24.
    const ToolRun run = RunTool(small, {"sparse.bmp", "24"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(
        run.output,
        kBanner + ProcessingLine("sparse.bmp", 24) + NotWholeTilesLine(24) + RunSummaryLine(0, 1)));
    EXPECT_TRUE(Untouched(path, before));
    EXPECT_EQ(FileStart(path, headers.size()), headers);
}

// A sheet that would be mirrored, but whose holes need blocks a full disk
// does not have: refused as it is, bytes, time and blocks, and the disk
// keeps its room. A sheet that needs no new block is mirrored beside it.
// On tmpfs, which shows its holes, and on NTFS through ntfs-3g, which keeps
// holes but shows none (SEEK_HOLE finds only the end): its block count
// tells.
TEST(DiskFull, ASheetWhoseHolesTheDiskCannotTakeIsRefusedUntouched) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    for (const bool ntfs : {false, true}) {
        const char* kind = ntfs ? "ntfs-3g" : "tmpfs";
        ScratchDirectory scratch;
        const auto small = scratch.path() / "small";
        const auto disk =
            ntfs ? SmallFileSystem::Ntfs(small, 16) : SmallFileSystem::Tmpfs(small, "8m");
        ASSERT_TRUE(disk) << kind;
        const Bytes plain = MakeSheet({8, 64, 8, false}, [](int x, int y) { return x * 3 + y; });
        std::ofstream(small / "a-plain.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
        const auto sparse = small / "b-holes.bmp";
        WriteSheetWithHoles(sparse, 64u << 20);
        disk->Fill();
        const Bytes start = FileStart(sparse, 70000);
        const DiskState before = StateOnDisk(sparse);
        ASSERT_LT(before.blocks * 512, 64 << 20) << kind << " made the sheet whole";
        const std::uint64_t used = disk->Used();
        LetTheClockMove();

        const ToolRun run = RunTool(small, {"?-*.bmp", "16"});
        EXPECT_EQ(run.status, 0) << kind;
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a-plain.bmp", 16) +
                                                  ProcessingLine("b-holes.bmp", 16) +
                                                  FailureLine(kMappingFailedMessage, SystemError::DiskFull) +
                                                  RunSummaryLine(1, 1)))
            << kind;
        // Under wine Windows knows no holes, but it counts the blocks the
        // file lacks: refused before a page is touched there too.
        EXPECT_TRUE(Untouched(sparse, before)) << kind;
        EXPECT_EQ(FileStart(sparse, 70000), start) << kind;
        EXPECT_EQ(disk->Used(), used) << kind;
        EXPECT_EQ(FileStart(small / "a-plain.bmp", plain.size()), MirrorTilesByPixel(plain, 16)) << kind;
    }
}

// The same where the disk has room, only not enough: the sheet is refused
// before a block is taken, and one that fits is mirrored.
TEST(DiskFull, ASheetThatNeedsMoreRoomThanIsFreeIsRefusedUntouched) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    const auto disk = SmallFileSystem::Ext4(small, 32);
    ASSERT_TRUE(disk);
    const auto large = small / "a-large.bmp";
    const auto fits = small / "b-fits.bmp";
    WriteSheetWithHoles(large, 64u << 20);
    WriteSheetWithHoles(fits, 8u << 20);
    const Bytes start = FileStart(large, 70000);
    // Whole rows of 4,096 bytes from the pixels on.
    const Bytes fitsStart = FileStart(fits, 1088 + 16 * 4096);
    const DiskState before = StateOnDisk(large);
    const std::uint64_t used = disk->Used();
    LetTheClockMove();

    const ToolRun run = RunTool(small, {"?-*.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a-large.bmp", 16) +
                                              FailureLine(kMappingFailedMessage, SystemError::DiskFull) +
                                              ProcessingLine("b-fits.bmp", 16) + RunSummaryLine(1, 1)));
    EXPECT_TRUE(Untouched(large, before));
    EXPECT_EQ(FileStart(large, 70000), start);
    EXPECT_LT(disk->Used(), used + (9u << 20)) << "only the sheet that fits took room";
    Bytes mirrored = fitsStart;
    MirrorByBytePairs(mirrored, 1088, mirrored.size() - 1088, 16, false);
    EXPECT_EQ(FileStart(fits, mirrored.size()), mirrored);
}

// Blocks preallocated past a file's end make up for its holes in the block
// count, which must not pass for a file without holes: on a full disk the
// holes are measured and reserved, the sheet is refused with the disk's own
// reason, and every block it took is given back.
TEST(DiskFull, BlocksPreallocatedPastTheEndHideNoHoles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "under wine the Windows build sees no holes: it can only find a page "
                        "without room by writing it";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    const auto disk = SmallFileSystem::Ext4(small, 32);
    ASSERT_TRUE(disk);
    const auto sparse = small / "a-holes.bmp";
    WriteSheetWithHoles(sparse, 8u << 20);
    {
        const int fd = open(sparse.c_str(), O_RDWR);
        ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, 8 << 20, 9 << 20), 0) << std::strerror(errno);
        close(fd);
    }
    const Bytes plain = MakeSheet({8, 64, 8, false}, [](int x, int y) { return x * 5 + y; });
    std::ofstream(small / "b-plain.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    disk->Fill();
    const Bytes start = FileStart(sparse, 70000);
    const DiskState before = StateOnDisk(sparse);
    ASSERT_GE(before.blocks * 512, 8 << 20) << "the preallocation does not hide the holes";
    LetTheClockMove();

    const ToolRun run = RunTool(small, {"?-*.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a-holes.bmp", 16) +
                                              FailureLine(kMappingFailedMessage, SystemError::DiskFull) +
                                              ProcessingLine("b-plain.bmp", 16) + RunSummaryLine(1, 1)));
    EXPECT_TRUE(Untouched(sparse, before, false));
    EXPECT_EQ(FileStart(sparse, 70000), start);
    EXPECT_EQ(FileStart(small / "b-plain.bmp", plain.size()), MirrorTilesByPixel(plain, 16));
}

// Pages preallocated and never written read as holes on tmpfs, but need no
// new room: a sheet whose holes fit the disk only once its preallocated
// rows are told from them is mirrored, and keeps its blocks.
TEST(DiskFull, PreallocatedRowsNeedNoRoom) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    const auto disk = SmallFileSystem::Tmpfs(small, "8m");
    ASSERT_TRUE(disk);
    const auto path = small / "preallocated.bmp";
    // Holes of about 2 MiB, and 2 MiB preallocated among them.
    WriteSheetWithHoles(path, 4u << 20);
    {
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_EQ(fallocate(fd, FALLOC_FL_KEEP_SIZE, 1 << 20, 2 << 20), 0) << std::strerror(errno);
        close(fd);
    }
    // 3 MiB left free: room for the holes, not for the holes and the
    // preallocated rows together.
    {
        struct statvfs space {};
        ASSERT_EQ(statvfs(small.c_str(), &space), 0);
        const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        std::ofstream filler(small / "filler", std::ios::binary);
        filler << std::string(free - (3u << 20), 'f');
    }
    const Bytes start = FileStart(path, 1088 + 16 * 4096);
    const DiskState before = StateOnDisk(path);

    const ToolRun run = RunTool(small, {"preallocated.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("preallocated.bmp", 16)));
    Bytes mirrored = start;
    MirrorByBytePairs(mirrored, 1088, mirrored.size() - 1088, 16, false);
    EXPECT_EQ(FileStart(path, mirrored.size()), mirrored);
    EXPECT_GE(StateOnDisk(path).blocks, before.blocks) << "the preallocation was given up";
}

// A quota the file system keeps for itself, which no free-space figure
// shows: the sheet whose holes exceed it is refused with the quota's own
// reason, untouched, and the quota keeps its room.
TEST(DiskFull, ASheetBeyondTheQuotaIsRefusedWithTheQuotasReason) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "under wine the Windows build sees no holes, and Windows no btrfs quota";
    }
    ScratchDirectory scratch;
    const auto root = scratch.path() / "btrfs";
    const auto disk = SmallFileSystem::BtrfsWithQuota(root, 256, "4M");
    ASSERT_TRUE(disk);
    const auto limited = root / "limited";
    const auto sparse = limited / "holes.bmp";
    WriteSheetWithHoles(sparse, 16u << 20);
    std::system(("sync -f '" + limited.string() + "'").c_str());
    const Bytes start = FileStart(sparse, 70000);
    const DiskState before = StateOnDisk(sparse);
    LetTheClockMove();

    const ToolRun run = RunTool(limited, {"holes.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("holes.bmp", 16) +
                                              FailureLine(kMappingFailedMessage,
                                                          SystemError::QuotaExceeded) +
                                              RunSummaryLine(0, 1)));
    EXPECT_TRUE(Untouched(sparse, before, false));
    EXPECT_EQ(FileStart(sparse, 70000), start);
}

// In a container (overlayfs), a file that is refused, a sheet or anything
// else a wildcard matched, is never copied up into the writable layer and
// keeps its times; a sheet that passes is copied up and mirrored.
TEST(Containers, ARefusedFileStaysInTheLowerLayerUntouched) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay needs root";
    }
    ScratchDirectory scratch;
    const auto lower = scratch.path() / "image";
    std::filesystem::create_directory(lower);
    const auto disk = SmallFileSystem::Tmpfs(lower, "16m");
    ASSERT_TRUE(disk);
    const Bytes good = MakeSheet({8, 64, 8, false}, [](int x, int y) { return x + y * 7; });
    Bytes trueColour = MakeSheet({8, 64, 8, false}, [](int x, int y) { return x ^ y; });
    PutLe16(trueColour, bitmap::kBitCountOffset, 24);
    const Bytes video(4u << 20, 0x47);
    for (const auto& [name, bytes] : {std::pair<const char*, const Bytes*>{"a.bmp", &good},
                                      {"b-24bit.bmp", &trueColour},
                                      {"video.mp4", &video}}) {
        std::ofstream(lower / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
    }
    const auto merged = scratch.path() / "container";
    const auto upper = scratch.path() / "upper";
    const auto container = SmallFileSystem::Overlay(merged, lower, upper);
    ASSERT_TRUE(container);
    const DiskState sheetBefore = StateOnDisk(merged / "b-24bit.bmp");
    const DiskState videoBefore = StateOnDisk(merged / "video.mp4");
    LetTheClockMove();

    const ToolRun run = RunTool(merged, {"*", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                              ProcessingLine("b-24bit.bmp", 16) +
                                              NotFourOrEightBitLine() +
                                              ProcessingLine("video.mp4", 16) + InvalidFormatLine() +
                                              RunSummaryLine(1, 2)));
    EXPECT_TRUE(Untouched(merged / "b-24bit.bmp", sheetBefore));
    EXPECT_TRUE(Untouched(merged / "video.mp4", videoBefore));
    std::vector<std::string> copiedUp;
    for (const auto& entry : std::filesystem::directory_iterator(upper / "changed")) {
        copiedUp.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(copiedUp, std::vector<std::string>{"a.bmp"});
    EXPECT_EQ(FileStart(merged / "a.bmp", good.size()), MirrorTilesByPixel(good, 16));
}

}  // namespace
