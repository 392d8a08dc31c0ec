// The tool's command line, messages, exit statuses and file handling, seen
// from outside: every byte of standard output is compared.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "e2e/tool_runner.h"

namespace {

std::string Usage(int parameters) {
    return UsageText(std::to_string(parameters), ProgramNameShown());
}

const char kWidthMessage[] =
    "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1\r\n";

// A small 8-bit sheet of 32x4 pixels whose tiles of 2 to 32 pixels all show
// when mirrored.
Bytes Sheet8() {
    return MakeSheet({8, 32, 4, false}, [](int x, int y) { return (x * 7 + y * 3) % 256; });
}

TEST(Parameters, FewerThanTwoShowTheUsageAndExitWithOne) {
    ScratchDirectory scratch;
    ToolRun run = RunTool(scratch.path(), {});
    EXPECT_TRUE(OutputMatches(run.output, kBanner + Usage(0)));
    EXPECT_EQ(run.status, 1);

    run = RunTool(scratch.path(), {"*.bmp"});
    EXPECT_TRUE(OutputMatches(run.output, kBanner + Usage(1)));
    EXPECT_EQ(run.status, 1);
}

TEST(Parameters, UnusableWidthsAreRefusedBeforeAnyFileIsTouched) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    scratch.Write("a.bmp", sheet);
    for (const char* width : {"1", "0", "-4", "px", "", "-2147483648", "2147483648"}) {
        const ToolRun run = RunTool(scratch.path(), {"*.bmp", width});
        EXPECT_TRUE(OutputMatches(run.output, kBanner + std::string(kWidthMessage))) << width;
        EXPECT_EQ(run.status, 1) << width;
        EXPECT_EQ(scratch.Read("a.bmp"), sheet) << width;
    }
}

TEST(Parameters, WidthsAreReadAsTheToolsDecimalsAndLoweredToEven) {
    struct Case {
        const char* text;
        int used;
    };
    for (const Case& c : {Case{"16", 16}, Case{"9", 8}, Case{"3", 2}, Case{"  +16px", 16},
                          Case{"4294967298", 2}, Case{"32", 32}}) {
        ScratchDirectory scratch;
        const Bytes sheet = Sheet8();
        scratch.Write("a.bmp", sheet);
        // A third parameter and more are ignored.
        const ToolRun run = RunTool(scratch.path(), {"a.bmp", c.text, "extra", "more"});
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", c.used))) << c.text;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(sheet, c.used)) << c.text;
    }
}

TEST(Batch, ReportsEveryKindOfFailureAndGoesOn) {
    ScratchDirectory scratch;
    const Bytes good = Sheet8();
    Bytes deep = MakeRawBitmap(24, 0, 32);
    Bytes compressed = MakeRawBitmap(8, 0, 32);
    PutLe32(compressed, 30, 1);
    Bytes uneven = MakeRawBitmap(8, 0, 24);
    Bytes notBitmap = good;
    notBitmap[0] = 'P';
    Bytes insideHeaders = MakeRawBitmap(8, 0, 32);
    PutLe32(insideHeaders, 10, 22);
    scratch.Write("a.bmp", good);
    scratch.Write("b.bmp", deep);
    scratch.Write("c.bmp", compressed);
    std::filesystem::create_directory(scratch.path() / "d.bmp");
    scratch.Write("e.bmp", {});
    scratch.Write("f.bmp", uneven);
    scratch.Write("g.bmp", notBitmap);
    scratch.Write("h.bmp", insideHeaders);
    scratch.Write("z.bmp", good);

    const ToolRun run = RunTool(scratch.path(), {"*.bmp", "16"});
    EXPECT_TRUE(OutputMatches(
        run.output,
        kBanner + ProcessingLine("a.bmp", 16) + ProcessingLine("b.bmp", 16) +
            "Error: Bitmap is not in a 4/8-bit, single-planed format \r\n" +
            ProcessingLine("c.bmp", 16) + "Error: Bitmap unsupported RLE compression is enabled \r\n" +
            ProcessingLine("d.bmp", 16) + "Error: Cannot open 'd.bmp' : " + SystemText(EISDIR) +
            "\r\n" + ProcessingLine("e.bmp", 16) + "Error: File mapping object creation failed : " +
            SystemText(EINVAL) + "\r\n" + ProcessingLine("f.bmp", 16) +
            "Error: Bitmap dimension size must be an even multiple of tile width specified "
            "(16)\r\n" +
            ProcessingLine("g.bmp", 16) + "Error: Invalid bitmap format detected \r\n" +
            ProcessingLine("h.bmp", 16) + "Error: Invalid bitmap format detected \r\n" +
            ProcessingLine("z.bmp", 16)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(good, 16));
    EXPECT_EQ(scratch.Read("b.bmp"), deep);
    EXPECT_EQ(scratch.Read("c.bmp"), compressed);
    EXPECT_EQ(scratch.Read("e.bmp"), Bytes{});
    EXPECT_EQ(scratch.Read("f.bmp"), uneven);
    EXPECT_EQ(scratch.Read("g.bmp"), notBitmap);
    EXPECT_EQ(scratch.Read("h.bmp"), insideHeaders);
    EXPECT_EQ(scratch.Read("z.bmp"), MirrorTilesByPixel(good, 16));
}

TEST(Batch, APatternThatMatchesNothingIsReportedWithStatusZero) {
    ScratchDirectory scratch;
    scratch.Write(".hidden.bmp", Sheet8());
    for (const char* pattern : {"*.bmp", "missing/*.bmp", "none.bmp"}) {
        const ToolRun run = RunTool(scratch.path(), {pattern, "16"});
        EXPECT_TRUE(OutputMatches(run.output, kBanner + std::string("Error: '") + pattern +
                                                  "' : " + SystemText(ENOENT) + "\r\n"))
            << pattern;
        EXPECT_EQ(run.status, 0) << pattern;
    }
    EXPECT_EQ(scratch.Read(".hidden.bmp"), Sheet8());
}

// A pattern in another directory reaches the files there, never files of the
// same names in the current directory.
TEST(Batch, MatchesInAnotherDirectoryAreOpenedThere) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.path() / "art" / "deep");
    const Bytes sheet = Sheet8();
    const Bytes other = MakeSheet({8, 32, 2, false}, [](int x, int) { return x; });
    scratch.Write("art/a.bmp", sheet);
    scratch.Write("art/deep/b.bmp", sheet);
    scratch.Write("a.bmp", other);

    ToolRun run = RunTool(scratch.path(), {"art/*.bmp", "8"});
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("art/a.bmp", 8)));
    EXPECT_EQ(scratch.Read("art/a.bmp"), MirrorTilesByPixel(sheet, 8));
    EXPECT_EQ(scratch.Read("a.bmp"), other);

    const std::string absolute = (scratch.path() / "art" / "deep").string() + "/?.bmp";
    run = RunTool(scratch.path() / "art", {absolute, "4"});
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine((scratch.path() / "art" / "deep" / "b.bmp").string(), 4)));
    EXPECT_EQ(scratch.Read("art/deep/b.bmp"), MirrorTilesByPixel(sheet, 4));
}

// How another program may hold a file: with flock, or with a record lock.
enum class Lock { Flock, RecordLock };

bool TakeLock(int fd, Lock lock) {
    if (lock == Lock::Flock) {
        return flock(fd, LOCK_EX) == 0;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

// A file held by another process is refused, unchanged, and the batch goes on.
TEST(Batch, AFileLockedByAnotherProcessIsRefused) {
    for (const Lock lock : {Lock::Flock, Lock::RecordLock}) {
        ScratchDirectory scratch;
        const Bytes sheet = Sheet8();
        scratch.Write("a.bmp", sheet);
        scratch.Write("b.bmp", sheet);

        int ready[2];
        int release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open((scratch.path() / "a.bmp").c_str(), O_RDWR);
            const char ok = fd >= 0 && TakeLock(fd, lock) ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char ignored;
            (void)!read(release[0], &ignored, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char ok = 'n';
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');

        const ToolRun run = RunTool(scratch.path(), {"*.bmp", "16"});
        close(release[1]);
        waitpid(holder, nullptr, 0);
        close(ready[0]);

        const int lockLabel = static_cast<int>(lock);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                                  "Error: Cannot open 'a.bmp' : " +
                                                  SystemText(EWOULDBLOCK) + "\r\n" +
                                                  ProcessingLine("b.bmp", 16)))
            << lockLabel;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(scratch.Read("a.bmp"), sheet) << lockLabel;
        EXPECT_EQ(scratch.Read("b.bmp"), MirrorTilesByPixel(sheet, 16));
    }
}

// Output nobody reads is lost; the files are still mirrored, the ones
// refused are left alone, and the status is kept. Without any standard
// output, the reports must not land in the file that is open at the time.
TEST(Batch, OutputThatCannotBeWrittenDoesNotStopTheRun) {
    for (const OutputMode mode : {OutputMode::ClosedPipe, OutputMode::Closed}) {
        ScratchDirectory scratch;
        const Bytes sheet = Sheet8();
        const Bytes deep = MakeRawBitmap(24, 0, 32);
        scratch.Write("a.bmp", sheet);
        scratch.Write("b.bmp", deep);
        scratch.Write("c.bmp", {});
        scratch.Write("d.bmp", sheet);
        ToolRun run = RunTool(scratch.path(), {"*.bmp", "8"}, mode);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(sheet, 8));
        EXPECT_EQ(scratch.Read("b.bmp"), deep);
        EXPECT_EQ(scratch.Read("c.bmp"), Bytes{});
        EXPECT_EQ(scratch.Read("d.bmp"), MirrorTilesByPixel(sheet, 8));

        run = RunTool(scratch.path(), {"*.bmp"}, mode);
        EXPECT_EQ(run.status, 1);
    }
}

TEST(Batch, AReadOnlyFileIsRefused) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    scratch.Write("a.bmp", sheet);
    namespace fs = std::filesystem;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::permissions(scratch.path() / "a.bmp",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ToolRun run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured,
                                RunAs::Unprivileged);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                              "Error: Cannot open 'a.bmp' : " +
                                              SystemText(EACCES) + "\r\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scratch.Read("a.bmp"), sheet);
}

}  // namespace
