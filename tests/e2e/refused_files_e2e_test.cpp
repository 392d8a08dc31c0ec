// A refused file is untouched on disk as well as in its bytes: its
// modification and change times stay, and a sparse file stays sparse, even
// on a file system with no room left for its holes.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "e2e/tool_runner.h"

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

testing::AssertionResult Untouched(const std::filesystem::path& path, const DiskState& before) {
    const DiskState after = StateOnDisk(path);
    if (!SameTime(after.modified, before.modified)) {
        return testing::AssertionFailure() << path.filename() << ": modification time changed";
    }
    if (!SameTime(after.changed, before.changed)) {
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

TEST(RefusedFiles, KeepTheirTimesAndTheirBlocks) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 48, 4, false}, [](int x, int y) { return x + y; });
    const Bytes good = MakeSheet({8, 64, 4, false}, [](int x, int y) { return x * y; });
    Bytes compressed = good;
    PutLe32(compressed, 30, 1);
    Bytes rowsMissing = good;
    PutLe32(rowsMissing, 22, 5);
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
    std::filesystem::create_directory(small);
    ASSERT_EQ(mount("kestrova-small", small.c_str(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    const auto path = small / "sparse.bmp";
    WriteSparseSheet(path, 8u << 20, 4096);
    const DiskState before = StateOnDisk(path);
    const Bytes headers = MakeHeadersOfLargeBitmap(8u << 20, 1088, 4096);
    LetTheClockMove();

    // 4,096 pixels are not a whole number of tiles of 24.
    const ToolRun run = RunTool(small, {"sparse.bmp", "24"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(
        run.output, kBanner + ProcessingLine("sparse.bmp", 24) + NotWholeTilesLine(24)));
    EXPECT_TRUE(Untouched(path, before));
    std::ifstream file(path, std::ios::binary);
    Bytes start(headers.size());
    file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, headers);
    file.close();
    EXPECT_EQ(umount(small.c_str()), 0) << std::strerror(errno);
}

}  // namespace
