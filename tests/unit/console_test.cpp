#include "runtime/console.h"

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

TEST(PrintText, WritesTheFormattedBytesUnchanged) {
    int written = 0;
    const std::string output =
        CaptureOutput([&] { written = PrintText("\nline %d\n%s\r\n", -7, "end"); });
    EXPECT_EQ(output, "\nline -7\nend\r\n");
    EXPECT_EQ(written, 14);
}

// A progress line longer than the buffer (a long path) is cut, but keeps
// its line end, so that the next message starts on a line of its own.
TEST(PrintText, ALineCutAtTheBufferKeepsItsLineEnd) {
    const std::string name(2000, 'n');
    const std::string output = CaptureOutput(
        [&] { PrintText("Processing '%s' with tile width %d...\r\n", name.c_str(), 16); });
    EXPECT_EQ(output, "Processing '" + std::string(MessageCapacity - 1 - 12 - 2, 'n') + "\r\n");
    // Text without a line end of its own gets none.
    EXPECT_EQ(CaptureOutput([&] { PrintText("%s", name.c_str()); }),
              std::string(MessageCapacity - 1, 'n'));
}

TEST(ReportFailure, CompletesTheMessageWithTheSystemText) {
    struct Case {
        DWORD pending;
        std::string output;
        std::function<DWORD()> report;
    };
    const Case cases[] = {
        {ENOENT, PosixFailureLine(CannotOpenMessage("a.bmp"), ENOENT),
         [] { return ReportFailure("Error: Cannot open '%s' : ", "a.bmp"); }},
        {NO_ERROR, kInvalidFormatLine,
         [] { return ReportFailure("Error: Invalid bitmap format detected : "); }},
        {NO_ERROR, kUnusableWidthLine,
         [] {
             return ReportFailure(
                 "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1\r\n");
         }},
        {NO_ERROR, NotWholeTilesLine(8),
         [] {
             return ReportFailure("Error: Bitmap dimension size must be an even multiple of tile width "
                           "specified (%d): ",
                           8);
         }},
        // A code pending with the tile-width message: its own CR LF stays,
        // and the system text follows on a line of its own.
        {EACCES,
         kUnusableWidthLine + Text(EACCES) + "\r\n",
         [] {
             return ReportFailure(
                 "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1\r\n");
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

// However long the message, the line stays within the buffer and ends with
// exactly one CR LF; a system text that does not fit is left out.
TEST(ReportFailure, LongMessagesStillEndWithOneLineEnd) {
    const std::string name(980, 'n');
    std::string output = CaptureOutput([&] {
        SetLastError(ENOENT);
        ReportFailure("Error: Cannot open '%s' : ", name.c_str());
    });
    EXPECT_EQ(output, "Error: Cannot open '" + name + "' \r\n");

    const std::string huge(5000, 'h');
    output = CaptureOutput([&] {
        SetLastError(ENOENT);
        ReportFailure("%s", huge.c_str());
    });
    EXPECT_EQ(output, std::string(1021, 'h') + "\r\n");
}

// The tool's own findings carry their own code, whatever an earlier call
// left pending, and the pending code is left as it was.
TEST(ReportFailureWithCode, DescribesTheCodeGivenNotThePendingOne) {
    std::string output = CaptureOutput([&] {
        SetLastError(ENOENT);
        EXPECT_EQ(ReportFailureWithCode(EFBIG, "Error: File mapping object creation failed : "),
                  static_cast<DWORD>(EFBIG));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    });
    EXPECT_EQ(output, PosixFailureLine(kMappingObjectFailedMessage, EFBIG));
    output = CaptureOutput([&] {
        SetLastError(ENOENT);
        ReportFailureWithCode(NO_ERROR, "Error: Invalid bitmap format detected : ");
    });
    EXPECT_EQ(output, kInvalidFormatLine);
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
