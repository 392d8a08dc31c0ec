#include "runtime/command_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/utf8_calls.h"
#include "support/bitmap_builder.h"
#include "support/capture.h"
#include "support/expected_output.h"
#include "support/scratch_directory.h"

// The unit tests are linked with the search's next step wrapped (by its
// C++ name, tests/CMakeLists.txt), so that a test can fail a search midway
// as a share lost between two entries would.
extern "C" BOOL __real__Z17FindNextMatchUtf8RK12FolderSearchP9FoundFile(const FolderSearch&,
                                                                         FoundFile*);

namespace {
// The code the next step fails with; 0 lets it run.
int searchFailure = 0;
}  // namespace

extern "C" BOOL __wrap__Z17FindNextMatchUtf8RK12FolderSearchP9FoundFile(
    const FolderSearch& search, FoundFile* found) {
    if (searchFailure != 0) {
        SetLastError(static_cast<DWORD>(searchFailure));
        return FALSE;
    }
    return __real__Z17FindNextMatchUtf8RK12FolderSearchP9FoundFile(search, found);
}

namespace {

// A command line that could not be split leaves no entries; the usage still
// names the program.
TEST(RunCommandLine, AnEmptyArgumentVectorShowsTheToolsName) {
    char* empty[] = {nullptr};
    int status = 0;
    std::string output = CaptureOutput([&] { status = RunCommandLine(ReadCommandLine(0, empty)); });
    EXPECT_EQ(output, kBanner + UsageText("-1", "kestrova"));
    EXPECT_EQ(status, 1);

    // An unclosed quoted program name leaves no entries but keeps the name.
    char name[] = "noend";
    char* unclosed[] = {name, nullptr};
    output = CaptureOutput([&] { status = RunCommandLine(ReadCommandLine(0, unclosed)); });
    EXPECT_EQ(output, kBanner + UsageText("-1", "noend"));
    EXPECT_EQ(status, 1);
}

// A search that fails after its first match is said, with the system's
// reason, and the run's status says that matches were not reached: the
// first file is mirrored, the ones after it untouched, in a real run and a
// dry run alike.
TEST(RunCommandLine, ASearchThatFailsMidwayIsReportedAndEndsWithItsStatus) {
    struct Case {
        bool dryRun;
        std::string lastLines;
    };
    const Case cases[] = {
        {false, ""},
        {true, WouldBeMirroredLine()},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        const SheetShape shape{8, 16, 2, false};
        const Bytes sheet = MakeSheet(shape, [](int x, int y) { return x * 3 + y; });
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
            scratch.Write(name, sheet);
        }
        std::string pattern = (scratch.path() / "*.bmp").string();
        std::string first = (scratch.path() / "a.bmp").string();
        char program[] = "kestrova";
        char option[] = "--dry-run";
        char width[] = "8";
        char* arguments[] = {program, option, pattern.data(), width, nullptr};
        char* plain[] = {program, pattern.data(), width, nullptr};
        int status = 0;
        searchFailure = EIO;
        const std::string output = CaptureOutput([&] {
            status = RunCommandLine(c.dryRun ? ReadCommandLine(4, arguments)
                                             : ReadCommandLine(3, plain));
        });
        searchFailure = 0;
        std::string expected = kBanner + ProcessingLine(first, 8) + c.lastLines +
                               PosixFailureLine(SearchStoppedMessage(pattern), EIO);
        if (c.dryRun) {
            expected += DryRunSummaryLine("1", "0");
        }
        EXPECT_EQ(output, expected) << "dry run " << c.dryRun;
        EXPECT_EQ(status, kSearchStoppedStatus) << "dry run " << c.dryRun;
        EXPECT_EQ(scratch.Read("a.bmp"), c.dryRun ? sheet : MirrorTilesByPixel(sheet, 8));
        EXPECT_EQ(scratch.Read("b.bmp"), sheet);
        EXPECT_EQ(scratch.Read("c.bmp"), sheet);
    }
}

}  // namespace
