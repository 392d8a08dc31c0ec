// The command line read once into its record: help and version only alone,
// any number of the options that go before the two parameters, in any
// order, and the record's answer to each mistake a user makes.
#include "runtime/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine Read(std::vector<std::string> words) {
    static std::vector<std::string> kept;
    kept = std::move(words);
    static std::vector<char*> vector;
    vector.clear();
    for (std::string& word : kept) {
        vector.push_back(word.data());
    }
    vector.push_back(nullptr);
    return ReadCommandLine(static_cast<int>(kept.size()), vector.data());
}

TEST(ReadCommandLine, AnswersEachCommandLineWithItsRecord) {
    struct Case {
        std::vector<std::string> words;
        Request request;
        int parameterCount;
        bool optionAfter;
        bool dryRun;
        std::string pattern;  // for a run
        int width;            // for a run
        const char* output = nullptr;  // the folder copies go to
        Transform transform = Transform::MirrorTiles;
        int height = 0;
    };
    const Case cases[] = {
        {{"kestrova"}, Request::WrongCount, 0, false, false, "", 0},
        {{"kestrova", "--help"}, Request::Help, 0, false, false, "", 0},
        {{"kestrova", "-h"}, Request::Help, 0, false, false, "", 0},
        {{"kestrova", "-V"}, Request::Version, 0, false, false, "", 0},
        // Not alone, help is a parameter like any other.
        {{"kestrova", "--help", "a.bmp", "16"}, Request::WrongCount, 3, false, false, "", 0},
        // A Unix tool reads /? as a name.
        {{"kestrova", "/?"}, Request::WrongCount, 1, false, false, "", 0},
        {{"kestrova", "a.bmp", "16"}, Request::Run, 2, false, false, "a.bmp", 16},
        {{"kestrova", "-n", "a.bmp", "17"}, Request::Run, 2, false, true, "a.bmp", 17},
        {{"kestrova", "--dry-run", "-n", "*.bmp", " 8px"}, Request::Run, 2, false, true, "*.bmp", 8},
        {{"kestrova", "a.bmp", "16", "-n"}, Request::WrongCount, 3, true, false, "", 0},
        {{"kestrova", "a.bmp", "b.bmp", "16"}, Request::WrongCount, 3, false, false, "", 0},
        {{"kestrova", "a.bmp", "1"}, Request::UnusableWidth, 2, false, false, "", 0},
        // After the options, the next argument is the pattern, whatever it looks like.
        {{"kestrova", "-n", "--help", "x"}, Request::UnusableWidth, 2, false, true, "", 0},
        // An option's value is the next argument, or follows "=" in its long name.
        {{"kestrova", "--output", "out", "a.bmp", "16"}, Request::Run, 2, false, false, "a.bmp", 16,
         "out"},
        {{"kestrova", "-o", "-n", "-n", "a.bmp", "16"}, Request::Run, 2, false, true, "a.bmp", 16,
         "-n"},
        {{"kestrova", "--output=build/sheets", "a.bmp", "16"}, Request::Run, 2, false, false,
         "a.bmp", 16, "build/sheets"},
        // Given twice, the last counts.
        {{"kestrova", "-o", "x", "--output", "y", "a.bmp", "16"}, Request::Run, 2, false, false,
         "a.bmp", 16, "y"},
        // A value missing: the pattern was taken for it, and a parameter is short.
        {{"kestrova", "--output", "a.bmp", "16"}, Request::WrongCount, 1, false, false, "", 0},
        {{"kestrova", "a.bmp", "16", "--output"}, Request::WrongCount, 3, true, false, "", 0},
        // Only the long name takes "=".
        {{"kestrova", "-o=out", "a.bmp", "16"}, Request::WrongCount, 3, false, false, "", 0},
        // A size as WxH gives the height; anything else after the width does not.
        {{"kestrova", "a.bmp", "16x16"}, Request::Run, 2, false, false, "a.bmp", 16, nullptr,
         Transform::MirrorTiles, 16},
        {{"kestrova", "a.bmp", " 9X3"}, Request::Run, 2, false, false, "a.bmp", 9, nullptr,
         Transform::MirrorTiles, 3},
        {{"kestrova", "a.bmp", "16px"}, Request::Run, 2, false, false, "a.bmp", 16},
        {{"kestrova", "a.bmp", "16x"}, Request::Run, 2, false, false, "a.bmp", 16},
        {{"kestrova", "a.bmp", "16x-4"}, Request::Run, 2, false, false, "a.bmp", 16},
        {{"kestrova", "a.bmp", "16x0"}, Request::UnusableHeight, 2, false, false, "", 0},
        {{"kestrova", "a.bmp", "16x4294967312"}, Request::UnusableHeight, 2, false, false, "", 0},
        // The flip and the half turn need the height; the last of them counts.
        {{"kestrova", "--flip", "a.bmp", "16x8"}, Request::Run, 2, false, false, "a.bmp", 16,
         nullptr, Transform::FlipTiles, 8},
        {{"kestrova", "-f", "-t", "a.bmp", "8x2"}, Request::Run, 2, false, false, "a.bmp", 8,
         nullptr, Transform::TurnTiles, 2},
        {{"kestrova", "--turn", "--flip", "a.bmp", "8x2"}, Request::Run, 2, false, false, "a.bmp",
         8, nullptr, Transform::FlipTiles, 2},
        {{"kestrova", "--flip", "a.bmp", "16"}, Request::HeightNeeded, 2, false, false, "", 0},
        {{"kestrova", "-t", "a.bmp", "16px"}, Request::HeightNeeded, 2, false, false, "", 0},
        // The width is checked first.
        {{"kestrova", "-t", "a.bmp", "1x16"}, Request::UnusableWidth, 2, false, false, "", 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) {
            shown += word + " ";
        }
        SCOPED_TRACE(shown);
        const CommandLine line = Read(c.words);
        EXPECT_STREQ(line.program, "kestrova");
        EXPECT_EQ(line.request, c.request);
        if (c.request == Request::Help || c.request == Request::Version) {
            continue;
        }
        EXPECT_EQ(line.parameterCount, c.parameterCount);
        EXPECT_EQ(line.optionAfterParameters, c.optionAfter);
        EXPECT_EQ(line.run.dryRun, c.dryRun);
        if (c.request == Request::Run) {
            EXPECT_EQ(line.run.pattern, c.pattern);
            EXPECT_EQ(line.run.job.tileWidth, c.width);
            EXPECT_STREQ(line.run.outputFolder, c.output);
            EXPECT_EQ(line.run.job.transform, c.transform);
            EXPECT_EQ(line.run.job.tileHeight, c.height);
        }
    }
}

}  // namespace
