/*
 * Pins down how a command line becomes the entries the tool works with, by three routes.
 * SplitCommandText cuts a text by its quoting rules, BuildCommandLine joins entries into a text
 * that must split back the same, and TakeArguments hands over a recorded vector with no splitting
 * at all. The splitting and joining tests mostly go through one helper, which copies the entries
 * out so that they outlive the buffer they were cut from.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/process.h"

namespace {

struct Split {
    int count;
    std::vector<std::string> entries;  // slots 0 .. count - 1
    bool closedByNull;                 // the slot after the last entry is null
};

Split SplitText(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char* slots[ArgumentSlots];
    for (char*& slot : slots) {
        // A null found after the last entry must then have been written by the splitter, not left
        // over from the array's set-up.
        slot = reinterpret_cast<char*>(&slots);  // anything but null
    }
    Split split{SplitCommandText(text.data(), slots), {}, false};
    for (int i = 0; i < split.count; ++i) {
        split.entries.emplace_back(slots[i]);
    }
    // With no entries there is no closing slot to judge, so a count of 0 passes.
    split.closedByNull = split.count == 0 || slots[split.count] == nullptr;
    return split;
}

TEST(SplitCommandText, FollowsTheQuotingRules) {
    struct Case {
        std::string line;
        std::vector<std::string> entries;
    };
    // A quote opens a quoted entry only at the entry's start: a"b c" splits at the blank and keeps
    // both quotes. The closing quote ends the entry even with no blank behind it, so "a b"c gives
    // two. A backslash escapes nothing, and an empty line still gives one empty entry.
    const Case cases[] = {
        {"p a b", {"p", "a", "b"}},
        {"\"C:\\my tools\\p.exe\" \"x y.bmp\" 8", {"C:\\my tools\\p.exe", "x y.bmp", "8"}},
        {"p  a\tb", {"p", "a", "b"}},
        {"p \"a b\"c d", {"p", "a b", "c", "d"}},
        {"p a\"b c\"", {"p", "a\"b", "c\""}},
        {"p \"unterminated x", {"p", "unterminated x"}},
        {"p\t\t\"", {"p", ""}},
        {"p a ", {"p", "a"}},
        {"p", {"p"}},
        {"", {""}},
        {"p a\\\"b", {"p", "a\\\"b"}},
    };
    for (const Case& c : cases) {
        const Split split = SplitText(c.line);
        EXPECT_EQ(split.count, static_cast<int>(c.entries.size())) << c.line;
        EXPECT_EQ(split.entries, c.entries) << c.line;
        EXPECT_TRUE(split.closedByNull) << c.line;
    }
}

TEST(SplitCommandText, AnUnclosedQuotedProgramNameGivesNoEntries) {
    std::string line = "\"noend";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char* slots[ArgumentSlots] = {};
    // Unlike a later argument, which may run unclosed to the end of the line, an unclosed program
    // name makes the count 0, though slot 0 already points at its text.
    EXPECT_EQ(SplitCommandText(text.data(), slots), 0);
    EXPECT_STREQ(slots[0], "noend");
}

TEST(SplitCommandText, StopsAtMaxArguments) {
    std::string line = "p";
    for (int i = 0; i < 200; ++i) {
        line += " a" + std::to_string(i);
    }
    const Split split = SplitText(line);
    ASSERT_EQ(split.count, MaxArguments);
    // The program name takes slot 0, so slot i holds a(i - 1), and the last one kept, 127, holds
    // a126.
    EXPECT_EQ(split.entries[127], "a126");
    EXPECT_TRUE(split.closedByNull);
}

// The one command line this layer gives for GetCommandLineUtf8 splits back
// into the same entries, for arguments it can carry.
TEST(BuildCommandLine, SplitsBackIntoTheSameArguments) {
    const std::vector<std::vector<std::string>> vectors = {
        {"./kestrova", "*.bmp", "16"},
        {"/opt/my tools/kestrova", "art dir/*.bmp", "8"},
        {"k", "", "tab\there", "a\"b", "back\\slash"},
        {"k"},
    };
    for (const auto& vector : vectors) {
        std::vector<char*> arguments;
        for (const std::string& entry : vector) {
            arguments.push_back(const_cast<char*>(entry.c_str()));
        }
        char* line = BuildCommandLine(static_cast<int>(arguments.size()), arguments.data());
        ASSERT_NE(line, nullptr);
        const Split split = SplitText(line);
        // The line is the caller's to free; the split holds its own copies, so it can still be
        // compared afterwards.
        std::free(line);
        EXPECT_EQ(split.entries, vector);
    }
}

// Where the system hands the arguments over split (here), the tool takes
// them as they came, quotes and blanks and all, up to the same 128 entries
// its own splitting keeps.
TEST(TakeArguments, TakesTheSystemsVectorAsItCame) {
    // Splitting a joined line again would spoil some of these: x" 8 z holds both a quote and
    // blanks, and "x starts with a quote.
    std::vector<std::string> given = {"./kestrova", "x\" 8 z", "\"x", "a b", ""};
    for (int i = 0; given.size() < 200; ++i) {
        given.push_back("a" + std::to_string(i));
    }
    // Pointers are gathered only once the list has stopped growing, as growth could move the
    // characters of short strings.
    std::vector<char*> arguments;
    for (std::string& entry : given) {
        arguments.push_back(entry.data());
    }
    RecordProcessArguments(static_cast<int>(arguments.size()), arguments.data());
    ASSERT_EQ(TakeArguments(), MaxArguments);
    char** vector = ArgumentVector();
    for (int i = 0; i < MaxArguments; ++i) {
        EXPECT_EQ(std::string(vector[i]), given[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(vector[MaxArguments], nullptr);
}

}  // namespace
