// Each file is mirrored once a run, and a file is told from another by what
// is written, not by a number the system may give again: in a container,
// each name of a hard link in the image's layer becomes a file of its own
// once copied up (or stays one, where the overlay keeps links); a new file
// saved in the inode of a mirrored one that was deleted is a new file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "e2e/file_events.h"
#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/mirror_reference.h"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Bytes Sheet(int seed) {
    return MakeSheet({8, 64, 4, false}, [seed](int x, int y) { return (x * 5 + y * 3 + seed) % 256; });
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An image whose a.bmp and b.bmp are one file (a hard link), seen through an
// overlay as a container sees it, in a folder only root may change and in
// one anyone may. Without the overlay's index, the copy-up for writing
// makes each name a file of its own: both are mirrored, each once, and
// both copied up. With it, the overlay keeps them one file: b.bmp is the
// file mirrored as a.bmp, and is not copied up on its own. The dry run
// says what the image shows.
TEST(Identities, EachNameOfALinkInAContainersImageIsMirroredAsTheFileItBecomes) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay needs root";
    }
    struct Case {
        const char* options;
        bool sharedFolder;
        bool linksKept;
    };
    for (const Case& c : {Case{"", false, false}, Case{"", true, false},
                          Case{",index=on", false, true}, Case{",index=on", true, true}}) {
        SCOPED_TRACE(std::string("options '") + c.options + (c.sharedFolder ? "', shared" : "'"));
        ScratchDirectory scratch;
        const fs::path lower = scratch.path() / "image";
        fs::create_directory(lower);
        const auto image = SmallFileSystem::Tmpfs(lower, "8m");
        ASSERT_TRUE(image);
        const Bytes sheet = Sheet(1);
        WriteBytes(lower / "a.bmp", sheet);
        fs::create_hard_link(lower / "a.bmp", lower / "b.bmp");
        if (c.sharedFolder) {
            fs::permissions(lower, fs::perms::all);
        }
        const fs::path merged = scratch.path() / "container";
        const fs::path upper = scratch.path() / "upper";
        const auto container = SmallFileSystem::Overlay(merged, lower, upper, c.options);
        ASSERT_TRUE(container);

        const ToolRun dryRun = RunTool(merged, {"-n", "*.bmp", "16"});
        EXPECT_TRUE(NamesIn(upper / "changed").empty()) << "a dry run copied a file up";
        const ToolRun run = RunTool(merged, {"*.bmp", "16"});
        EXPECT_EQ(run.status, 0);
        const std::string bLine = c.linksKept ? AlreadyMirroredLine("b.bmp", "a.bmp") : "";
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                                  ProcessingLine("b.bmp", 16) + bLine));
        EXPECT_EQ(ReadBytes(merged / "a.bmp"), MirrorTilesByPixel(sheet, 16));
        EXPECT_EQ(ReadBytes(merged / "b.bmp"), MirrorTilesByPixel(sheet, 16));
        EXPECT_EQ(ReadBytes(lower / "a.bmp"), sheet) << "the image itself was written";
        if (c.linksKept) {
            EXPECT_EQ(NamesIn(upper / "changed"), std::vector<std::string>{"a.bmp"});
        } else {
            EXPECT_EQ(NamesIn(upper / "changed"), (std::vector<std::string>{"a.bmp", "b.bmp"}));
        }
        // What the image shows: one file under two names.
        EXPECT_TRUE(OutputMatches(dryRun.output,
                                  kBanner + ProcessingLine("a.bmp", 16) + WouldBeMirroredLine() +
                                      ProcessingLine("b.bmp", 16) +
                                      AlreadyMirroredLine("b.bmp", "a.bmp") +
                                      DryRunSummaryLine("1", "0")));
    }
}

ino_t InodeOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// a.bmp is mirrored and deleted while the run holds the large m.bmp, and
// z.bmp is saved anew as an image program saves it: a new file, renamed
// over the old one, which ext4 gives a.bmp's inode. The new z.bmp is not the
// file mirrored as a.bmp: it is mirrored.
TEST(Identities, ANewFileGivenTheNumberOfAMirroredOneIsANewFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "an ext4 to give inodes again is mounted as root only";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "wine gives a Windows program the inode as its file index, without the "
                        "sequence number NTFS puts in it to tell a record used again";
    }
    ScratchDirectory scratch;
    const fs::path disk = scratch.path() / "disk";
    const auto ext4 = SmallFileSystem::Ext4(disk, 320);
    ASSERT_TRUE(ext4);
    const Bytes first = Sheet(1);
    const Bytes oldZ = Sheet(2);
    const Bytes newZ = Sheet(3);
    // Large enough that the test acts long before the run is through it,
    // however busy the machine (64 MiB was once through before the stop
    // landed, while the quick loop ran two tests at once).
    const Bytes large = MakeSheet({8, 8192, 16384, false}, [](int x, int y) { return (x + y) % 256; });
    WriteBytes(disk / "a.bmp", first);
    WriteBytes(disk / "m.bmp", large);
    WriteBytes(disk / "z.bmp", oldZ);
    const ino_t inodeOfA = InodeOf(disk / "a.bmp");

    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    ASSERT_GE(inotify_add_watch(notify, disk.c_str(), IN_OPEN), 0);
    const RunningTool tool = StartTool(disk, {"*.bmp", "16"});
    const bool opened = WaitForEvent(notify, "m.bmp", IN_OPEN, 60000);
    // Stopped while z.bmp is saved anew, so that it surely comes before the
    // run reaches z.bmp; under wine the large sheet gives the time.
    const bool stopped = !ToolIsWindows() && opened && kill(tool.pid, SIGSTOP) == 0;
    bool reused = false;
    bool beforeZ = false;
    if (opened) {
        // z.bmp still as it was: the run has not reached it.
        beforeZ = ReadBytes(disk / "z.bmp") == oldZ;
        fs::remove(disk / "a.bmp");
        // ext4 gives the lowest free inode of the folder's group: the
        // first new file takes a.bmp's.
        WriteBytes(disk / "z.new", newZ);
        reused = InodeOf(disk / "z.new") == inodeOfA;
        fs::rename(disk / "z.new", disk / "z.bmp");
    }
    if (stopped) {
        kill(tool.pid, SIGCONT);
    }
    const ToolRun run = FinishTool(tool);
    close(notify);

    ASSERT_TRUE(opened) << "the tool never opened m.bmp";
    ASSERT_TRUE(reused) << "the new file did not get a.bmp's inode: nothing was shown";
    ASSERT_TRUE(beforeZ) << "the run had reached z.bmp before it was saved anew: nothing was shown";
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                              ProcessingLine("m.bmp", 16) +
                                              ProcessingLine("z.bmp", 16)));
    EXPECT_EQ(ReadBytes(disk / "z.bmp"), MirrorTilesByPixel(newZ, 16));
}

}  // namespace
