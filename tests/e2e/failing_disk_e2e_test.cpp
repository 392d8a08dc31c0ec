// A file system that fails the tool's reads or the writing back of its
// stores, as a failing disk or a share does: a small FUSE file system of the
// tests' own (tests/tools/failing_fs.cpp), told by each file's name what to
// fail. A store that cannot be kept is never reported as success; a read
// that fails before the first store refuses only that file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <cstdlib>
#include <thread>

#include "e2e/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// The failing file system over a directory of real files, mounted by the
// test and unmounted when it is done.
class FailingFileSystem {
public:
    FailingFileSystem(const fs::path& backing, const fs::path& at, bool threads = false) : at_(at) {
        fs::create_directories(at);
        struct stat before {};
        stat(at.c_str(), &before);
        std::vector<std::string> words = {KESTROVA_FAILING_FS, backing.string(), at.string()};
        if (threads) {
            words.push_back("threads");
        }
        server_ = Start(words, at.parent_path(), OutputMode::Closed, RunAs::Caller, false);
        // Mounted once the directory is on a device of its own.
        for (int i = 0; i < 500; ++i) {
            struct stat now {};
            if (stat(at.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the failing file system did not come up at " << at;
    }
    ~FailingFileSystem() {
        if (mounted_) {
            const std::string command = "fusermount3 -u '" + at_.string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        } else if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
        }
        if (server_.pid > 0) {
            Wait(server_.pid);
        }
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    Started server_;
    bool mounted_ = false;
};

// The line for a failure whose system text is the file system's own: under
// wine, whatever Windows code wine makes of it.
std::string LineWithText(const std::string& message, SystemError error) {
    return ToolIsWindows() ? message + kAnyText + LineEnd() : FailureLine(message, error);
}

Bytes Sheet() {
    return MakeSheet({8, 32, 4, false}, [](int x, int y) { return (x * 7 + y * 3) % 256; });
}

bool CanMount() {
    return geteuid() == 0;
}

TEST(FailingDisks, StoresTheFileSystemCannotKeepNameTheFileAndStopTheRun) {
    if (!CanMount()) {
        GTEST_SKIP() << "mounting a FUSE file system needs root";
    }
    struct Case {
        const char* name;
        SystemError error;
    };
    for (const Case& c : {Case{"a-write-eio.bmp", SystemError::IoError},
                          Case{"a-write-enospc.bmp", SystemError::DiskFull}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        fs::create_directory(scratch.path() / "real");
        scratch.Write(std::string("real/") + c.name, Sheet());
        scratch.Write("real/b-plain.bmp", Sheet());
        {
            FailingFileSystem disk(scratch.path() / "real", scratch.path() / "disk");
            ASSERT_TRUE(disk.mounted());
            const ToolRun run = RunTool(scratch.path() / "disk", {"*.bmp", "16"});
            EXPECT_EQ(run.status, kPartlyMirroredStatus);
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine(c.name, 16) +
                                                      LineWithText(PartlyMirroredMessage(c.name),
                                                                   c.error)));
        }
        // The file system kept none of the stores, and no later file was touched.
        EXPECT_EQ(scratch.Read(std::string("real/") + c.name), Sheet());
        EXPECT_EQ(scratch.Read("real/b-plain.bmp"), Sheet());
    }
}

TEST(FailingDisks, AFileWhoseHeadersCannotBeReadIsRefusedAndTheRunGoesOn) {
    if (!FailedPagesReachTheTool()) {
        GTEST_SKIP() << "a failed page reaches the tool as no fault it can tell here";
    }
    if (!CanMount()) {
        GTEST_SKIP() << "mounting a FUSE file system needs root";
    }
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "real");
    scratch.Write("real/a-read-eio.bmp", Sheet());
    scratch.Write("real/b-plain.bmp", Sheet());
    {
        FailingFileSystem disk(scratch.path() / "real", scratch.path() / "disk");
        ASSERT_TRUE(disk.mounted());
        const ToolRun run = RunTool(scratch.path() / "disk", {"*.bmp", "16"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(OutputMatches(
            run.output, kBanner + ProcessingLine("a-read-eio.bmp", 16) +
                            LineWithText(kMappingFailedMessage, SystemError::IoError) +
                            ProcessingLine("b-plain.bmp", 16) + RunSummaryLine(1, 1)));
    }
    EXPECT_EQ(scratch.Read("real/a-read-eio.bmp"), Sheet());
    EXPECT_EQ(scratch.Read("real/b-plain.bmp"), MirrorTilesByPixel(Sheet(), 16));
}

// Where a caught signal interrupts a file system's calls (FUSE, a network's),
// a signal that comes while the tool waits on the file system for a sheet
// it holds must not interrupt that call: the close that writes the sheet
// back finishes, the sheet is mirrored whole and said to be, and then the
// run ends by the signal. The file system here ends the close with EINTR
// once the kernel tells it the closer got a signal.
TEST(FailingDisks, ASignalWhileTheFileSystemWorksForTheToolLetsTheSheetEndWhole) {
    if (!CanMount()) {
        GTEST_SKIP() << "mounting a FUSE file system needs root";
    }
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "real");
    scratch.Write("real/a-close-slow.bmp", Sheet());
    scratch.Write("real/b-plain.bmp", Sheet());
    ToolRun run;
    {
        FailingFileSystem disk(scratch.path() / "real", scratch.path() / "disk", true);
        ASSERT_TRUE(disk.mounted());
        const RunningTool tool = StartTool(scratch.path() / "disk", {"*.bmp", "16"});
        bool waiting = false;
        for (int i = 0; i < 2000 && !waiting; ++i) {
            waiting = fs::exists(scratch.path() / "real" / ".closing");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (waiting) {
            kill(tool.pid, SIGINT);
        }
        run = FinishTool(tool);
        ASSERT_TRUE(waiting) << "the tool never closed the sheet it held:\n" << run.output;
    }
    EXPECT_EQ(run.status, ToolIsWindows() ? 0xC000013A & 0xFF : 128 + SIGINT) << run.output;
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a-close-slow.bmp", 16)))
        << run.output;
    EXPECT_EQ(scratch.Read("real/a-close-slow.bmp"), MirrorTilesByPixel(Sheet(), 16));
    EXPECT_EQ(scratch.Read("real/b-plain.bmp"), Sheet());
}

}  // namespace
