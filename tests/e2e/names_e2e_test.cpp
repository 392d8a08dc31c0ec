// Sheets named in any script, beside names that look like them, reached by
// a wildcard and by their exact names: each named file is mirrored exactly
// once and no other file is written. On Windows the tool must not see names
// through the user's code page, which puts look-alikes (a plain s for a
// fullwidth one, a backslash for a division slash or a yen sign) or question
// marks (wildcards) in place of the characters it lacks; so the Windows
// build runs under the code pages where that went wrong, 1252 and 932.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "e2e/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Every name a sheet has, in the current directory. Some are beside a plain
// name that a code page would turn them into; the plain ones are targets too.
const char* const kNames[] = {
    "sprites.bmp",      "ｓprites.bmp",  // fullwidth s
    "café.bmp",         "cafe.bmp",
    "a∕b.bmp",          // division slash, beside a/b.bmp
    "c／d.bmp",         // fullwidth solidus, beside c/d.bmp
    "e＼f.bmp",         // fullwidth reverse solidus, beside e/f.bmp
    "i¥j.bmp",          // the yen sign code page 932 shares with the backslash
    "ソフト.bmp",       "ソソフト.bmp",  // a second byte of 0x5C in code page 932
    "表.bmp",           "能力.bmp",      "十予.bmp",
    "スプライト.bmp",   "hello.bmp",     // five characters 1252 lacks, and five letters
    "🐦.bmp",           "ab.bmp",        // one character outside the BMP, two letters
    "精灵.bmp",         "스프라이트.bmp", "спрайт.bmp", "σπριτ.bmp", "ספרייט.bmp",
    "źdźbło.bmp",       "q＂r.bmp",      // a fullwidth quote is no quote
};

// Files a look-alike would reach, which no run names.
const char* const kBystanders[] = {"a/b.bmp", "c/d.bmp", "e/f.bmp", "i/j.bmp"};

Bytes Sheet() {
    return MakeSheet({8, 32, 3, false}, [](int x, int y) { return (x * 5 + y * 11 + 1) % 256; });
}

// A time long past, so that any write to a file shows in its times.
void SetOldTimes(const fs::path& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool KeptOldTime(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && status.st_mtim.tv_sec == 1000000000;
}

// The locales the tool is tried under: on Windows the ones that give the
// code pages named, with the code page wine gives each checked first; on
// Linux, where names are bytes, the caller's.
struct Locale {
    const char* lang;
    unsigned codePage;
};

std::vector<Locale> LocalesToTry() {
    if (!ToolIsWindows()) {
        return {{nullptr, 0}};
    }
    return {{"en_US.UTF-8", 1252}, {"ja_JP.UTF-8", 932}};
}

std::string CodePageUnderWine() {
    std::vector<std::string> words = CommandWords("KESTROVA_PROBE", nullptr);
    words.push_back("codepage");
    const Started probe = Start(words, fs::temp_directory_path(), OutputMode::Captured,
                                RunAs::Caller, false);
    std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
    if (probe.pid > 0) {
        Wait(probe.pid);
    }
    return text;
}

// Runs body under the locale: LANG and LC_ALL for the tool, and LOCPATH for
// locales made for the tests alone.
template <typename Body>
void UnderLocale(const Locale& locale, Body body) {
    if (locale.lang == nullptr) {
        body();
        return;
    }
    const char* locales = std::getenv("KESTROVA_LOCPATH");
    ASSERT_TRUE(locales != nullptr) << "KESTROVA_LOCPATH must name the tests' locales";
    EnvironmentSetting path("LOCPATH", locales);
    EnvironmentSetting lang("LANG", locale.lang);
    EnvironmentSetting all("LC_ALL", locale.lang);
    ASSERT_EQ(CodePageUnderWine(), std::to_string(locale.codePage)) << locale.lang;
    body();
}

// A directory with every named sheet and its bystanders, all with old times.
void Populate(const ScratchDirectory& scratch) {
    for (const char* name : kNames) {
        scratch.Write(name, Sheet());
        SetOldTimes(scratch.path() / name);
    }
    for (const char* name : kBystanders) {
        fs::create_directories((scratch.path() / name).parent_path());
        scratch.Write(name, Sheet());
        SetOldTimes(scratch.path() / name);
    }
}

// Every named sheet mirrored once (not twice, which gives it back, nor not
// at all), every bystander untouched in bytes and time.
void ExpectEachNamedSheetMirroredOnce(const ScratchDirectory& scratch, const char* lang) {
    const Bytes mirrored = MirrorTilesByPixel(Sheet(), 8);
    for (const char* name : kNames) {
        EXPECT_EQ(scratch.Read(name), mirrored) << name << " under " << (lang ? lang : "LANG");
    }
    for (const char* name : kBystanders) {
        EXPECT_EQ(scratch.Read(name), Sheet()) << name << " under " << (lang ? lang : "LANG");
        EXPECT_TRUE(KeptOldTime(scratch.path() / name)) << name << " was written";
    }
}

TEST(Names, AWildcardReachesEveryNameInAnyScriptOnceAndNothingElse) {
    for (const Locale& locale : LocalesToTry()) {
        UnderLocale(locale, [&] {
            ScratchDirectory scratch;
            Populate(scratch);
            const ToolRun run = RunTool(scratch.path(), {"*.bmp", "8"});
            // The names come back in UTF-8, whatever the code page.
            std::string expected = kBanner;
            std::set<std::string> sorted(std::begin(kNames), std::end(kNames));
            for (const std::string& name : sorted) {
                expected += ProcessingLine(name, 8);
            }
            EXPECT_TRUE(OutputMatches(run.output, expected));
            EXPECT_EQ(run.status, 0);
            ExpectEachNamedSheetMirroredOnce(scratch, locale.lang);
        });
    }
}

TEST(Names, EachNameTypedInFullReachesThatFileAlone) {
    for (const Locale& locale : LocalesToTry()) {
        UnderLocale(locale, [&] {
            ScratchDirectory scratch;
            Populate(scratch);
            for (const char* name : kNames) {
                const ToolRun run = RunTool(scratch.path(), {name, "8"});
                EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine(name, 8))) << name;
                EXPECT_EQ(run.status, 0) << name;
            }
            ExpectEachNamedSheetMirroredOnce(scratch, locale.lang);
        });
    }
}

// Paths longer than Windows' old limit of 260 characters, relative and
// absolute, to a name outside code page 1252.
TEST(Names, PathsOfThreeHundredCharactersAndMoreAreReached) {
    for (const Locale& locale : LocalesToTry()) {
        UnderLocale(locale, [&] {
            ScratchDirectory scratch;
            std::string directory;
            for (int i = 0; directory.size() < 320; ++i) {
                directory += "sheets_of_tiles_" + std::to_string(i) + "/";
            }
            fs::create_directories(scratch.path() / directory);
            const std::string first = directory + "スプライト.bmp";
            const std::string second = directory + "σπριτ.bmp";
            scratch.Write(first, Sheet());
            scratch.Write(second, Sheet());

            ToolRun run = RunTool(scratch.path(), {directory + "スプ*.bmp", "8"});
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine(first, 8)));
            const std::string absolute = (scratch.path() / second).string();
            run = RunTool(scratch.path(), {absolute, "8"});
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine(absolute, 8)));

            EXPECT_EQ(scratch.Read(first), MirrorTilesByPixel(Sheet(), 8));
            EXPECT_EQ(scratch.Read(second), MirrorTilesByPixel(Sheet(), 8));
        });
    }
}

}  // namespace
