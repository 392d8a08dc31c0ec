// Files whose sizes pass the limits of signed and unsigned 32-bit numbers.
// They are sparse: only the marked places hold data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "e2e/tool_runner.h"

namespace {

void WriteAt(const std::filesystem::path& path, std::uint64_t offset, const Bytes& bytes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

Bytes ReadAt(const std::filesystem::path& path, std::uint64_t offset, std::size_t count) {
    Bytes bytes(count);
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pread(fd, bytes.data(), count, static_cast<off_t>(offset)),
              static_cast<ssize_t>(count));
    close(fd);
    return bytes;
}

// The header of an 8-bit bitmap of the given size whose pixels begin at 1088,
// in rows of 64 pixels: as many as fit.
Bytes HeaderFor(std::uint64_t size) {
    return MakeHeadersOfLargeBitmap(size, 1088, 64);
}

const Bytes kRun = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Bytes kMirroredRun = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

bool HasFreeSpace(const std::filesystem::path& directory, std::uint64_t bytes) {
    struct statvfs status;
    return statvfs(directory.c_str(), &status) == 0 &&
           static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize >= bytes;
}

// Past the largest signed 32-bit number, mirrored to its last byte: 3 GiB
// where the tool has 64-bit addresses, and on 32-bit Linux, whose tool
// reads and writes the rows through a buffer, 3.75 GiB. On 32-bit Windows,
// which maps the file, a view that must lie above 2 GiB in part is
// mirrored (1.94 GiB), and 3 GiB, which does not fit the address space, is
// refused unchanged, never half mirrored. Mirroring writes every page, so a
// sparse file takes its full size on disk.
TEST(LargeFiles, ABitmapOverTwoGigabytesIsMirroredWholeOrRefusedUnchanged) {
    struct Case {
        std::uint64_t size;
        bool fits;
    };
    const std::uint64_t threeGigabytes = 3ull << 30;
    // Sizes rounded down to whole rows of 64 bytes after the headers.
    const auto rows = [](std::uint64_t size) { return 1088 + (size - 1088) / 64 * 64; };
    // 32-bit Windows keeps its system libraries just below 2 GiB: 1.94 GiB
    // fits only above them, in the upper half a large-address-aware program
    // has, and no larger view fits anywhere.
    std::vector<Case> cases = {{threeGigabytes, true}};
    if (ToolHas32BitAddresses() && ToolIsWindows()) {
        cases = {{rows(31ull << 26), true}, {threeGigabytes, false}};
    } else if (ToolHas32BitAddresses()) {
        cases = {{rows(15ull << 28), true}};
    }
    ScratchDirectory scratch;
    if (!HasFreeSpace(scratch.path(), 4ull << 30)) {
        GTEST_SKIP() << "needs 4 GiB of free disk space in " << scratch.path();
    }
    const auto path = scratch.path() / "big.bmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove(path);
        scratch.Write("big.bmp", HeaderFor(c.size));
        std::filesystem::resize_file(path, c.size);
        std::vector<std::uint64_t> marks = {1088, c.size - 16};
        for (const std::uint64_t at : {(1ull << 31) - 16, 1ull << 31}) {
            if (at + 16 < c.size) {
                marks.push_back(at);
            }
        }
        for (const std::uint64_t at : marks) {
            WriteAt(path, at, kRun);
        }
        const ToolRun run = RunTool(scratch.path(), {"big.bmp", "16"});
        EXPECT_EQ(run.status, 0);
        const std::string report =
            c.fits ? ""
                   : FailureLine(kMappingFailedMessage, SystemError::NoAddressSpace) +
                         RunSummaryLine(0, 1);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("big.bmp", 16) + report));
        for (const std::uint64_t at : marks) {
            EXPECT_EQ(ReadAt(path, at, 16), c.fits ? kMirroredRun : kRun) << at;
        }
        EXPECT_EQ(ReadAt(path, 0, 1088), HeaderFor(c.size));
    }
}

// 4 GiB and more: the size does not fit the tool's 32 bits. It is refused
// and left alone rather than passed with only its first bytes considered.
TEST(LargeFiles, ABitmapOfFourGigabytesOrMoreIsRefusedUnchanged) {
    ScratchDirectory scratch;
    const auto path = scratch.path() / "big.bmp";
    for (const std::uint64_t size : {4ull << 30, (4ull << 30) + 1088 + 16}) {
        scratch.Write("big.bmp", HeaderFor(size));
        std::filesystem::resize_file(path, size);
        WriteAt(path, 1088, kRun);
        const ToolRun run = RunTool(scratch.path(), {"big.bmp", "16"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("big.bmp", 16) +
                                                  FailureLine(kMappingObjectFailedMessage,
                                                              SystemError::TooLarge) +
                                                  RunSummaryLine(0, 1)))
            << size;
        EXPECT_EQ(ReadAt(path, 1088, 16), kRun) << size;
        EXPECT_EQ(ReadAt(path, 0, 1088), HeaderFor(size)) << size;
    }
}

}  // namespace
