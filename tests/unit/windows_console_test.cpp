// When the Windows build waits for Enter before its window closes: only in
// a console it has alone and both reads and writes, as Explorer gives it.
#include <gtest/gtest.h>

#include "platform/windows/console_window.h"

namespace {

TEST(WindowsConsole, OnlyAConsoleOfItsOwnThatItReadsAndWritesClosesWithTheRun) {
    struct Case {
        const char* started;
        unsigned long processes;
        bool input;
        bool output;
        bool waits;
    };
    for (const Case& c : {
             Case{"double-clicked, or a file dropped on it", 1, true, true, true},
             Case{"typed in cmd or PowerShell", 2, true, true, false},
             Case{"from a script run by a console program", 3, true, true, false},
             Case{"its input a file or pipe (a test, a build)", 1, false, true, false},
             Case{"its output redirected to a file", 1, true, false, false},
             Case{"with no console at all", 0, false, false, false},
         }) {
        EXPECT_EQ(ConsoleWindowClosesWithTheRun(c.processes, c.input, c.output), c.waits)
            << c.started;
    }
}

}  // namespace
