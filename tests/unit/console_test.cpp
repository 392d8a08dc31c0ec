#include "runtime/console.h"
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

#include "support/capture.h"
#include "support/expected_output.h"

namespace {

std::string Text(int code) {
    return std::strerror(code);
}

// Lines end as Linux ends them, with LF alone: the texts' CR LF loses its
// CR, and a CR elsewhere stays.
TEST(PrintText, WritesTheFormattedBytesWithLinuxLineEnds) {
    int written = 0;
    const std::string output =
        CaptureOutput([&] { written = PrintText("\nline %d\r\n%s\rx\r\n", -7, "end"); });
    EXPECT_EQ(output, "\nline -7\nend\rx\n");
    EXPECT_EQ(written, 15);
}

// A progress line names its file in full, however deep it lies: two files
// in a deep tree must not share a line that names neither.
TEST(PrintText, ALongPathIsWrittenWhole) {
    std::string path;
    while (path.size() < 4000) {
        path += "タイル/";
    }
    path += "a.bmp";
    const std::string output = CaptureOutput(
        [&] { PrintText(texts::kProcessingLine, path.c_str(), 16); });
    EXPECT_EQ(output, ProcessingLine(path, 16));
}

// The tool's own texts, as the code has them, print as the tests'
// vocabulary says, completed with the system's text where one is pending.
TEST(ReportFailure, CompletesTheMessageWithTheSystemText) {
    struct Case {
        DWORD pending;
        std::string output;
        std::function<DWORD()> report;
    };
    const Case cases[] = {
        {ENOENT, PosixFailureLine(CannotOpenMessage("a.bmp"), ENOENT),
         [] { return ReportFailure(texts::kCannotOpenReport, "a.bmp"); }},
        {NO_ERROR, InvalidFormatLine(),
         [] { return ReportFailure(texts::kInvalidFormatReport); }},
        {NO_ERROR, UnusableWidthLine(),
         [] {
             return ReportFailure(texts::kUnusableWidthReport);
         }},
        {NO_ERROR, NotWholeTilesLine(8),
         [] {
             return ReportFailure(texts::kNotWholeTilesReport, 8);
         }},
        // A code pending with the tile-width message: its own line end stays,
        // and the system text follows on a line of its own.
        {EACCES,
         UnusableWidthLine() + Text(EACCES) + "\n",
         [] {
             return ReportFailure(texts::kUnusableWidthReport);
         }},
    };
    for (const Case& c : cases) {
        DWORD returned = 0;
        const std::string output = CaptureOutput([&] {
            SetLastError(c.pending);
            returned = c.report();
        });
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(returned, c.pending);
    }
}

// However long the name, the report keeps the system's text and ends with
// exactly one line end; a name longer than any path is cut before a
// character, with the reason still behind it.
TEST(ReportFailure, LongNamesKeepTheSystemTextAndOneLineEnd) {
    const std::string name(4000, 'n');
    std::string output = CaptureOutput([&] {
        SetLastError(ENOENT);
        ReportFailure(texts::kCannotOpenReport, name.c_str());
    });
    EXPECT_EQ(output, PosixFailureLine(CannotOpenMessage(name), ENOENT));

    std::string huge;
    while (huge.size() < 20000) {
        huge += "表";
    }
    output = CaptureOutput([&] {
        SetLastError(ENAMETOOLONG);
        ReportFailure(texts::kNoMatchReport, huge.c_str());
    });
    const std::string tail = "...' : " + Text(ENAMETOOLONG) + "\n";
    ASSERT_GT(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    const std::string kept = output.substr(8, output.size() - 8 - tail.size());
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_EQ(huge.compare(0, kept.size(), kept), 0);
}

// The tool's own findings carry their own code, whatever an earlier call
// left pending, and the pending code is left as it was.
TEST(ReportFailureWithCode, DescribesTheCodeGivenNotThePendingOne) {
    std::string output = CaptureOutput([&] {
        SetLastError(ENOENT);
        EXPECT_EQ(ReportFailureWithCode(EFBIG, texts::kMappingObjectFailedReport),
                  static_cast<DWORD>(EFBIG));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    });
    EXPECT_EQ(output, PosixFailureLine(kMappingObjectFailedMessage, EFBIG));
    output = CaptureOutput([&] {
        SetLastError(ENOENT);
        ReportFailureWithCode(NO_ERROR, texts::kInvalidFormatReport);
    });
    EXPECT_EQ(output, InvalidFormatLine());
}

// A message that cannot be written (standard output closed) must not leave
// its own failure behind for the next report to describe.
TEST(PrintText, AFailedWriteLeavesThePendingCodeAsItWas) {
    InitOutputHandle();
    const int saved = dup(1);
    close(1);
    SetLastError(ENOENT);
    PrintText("lost\r\n");
    const DWORD after = GetLastError();
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(after, static_cast<DWORD>(ENOENT));
}

}  // namespace
