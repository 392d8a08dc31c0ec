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

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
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
    // On a machine whose wine has just been set up, the first run under a
    // new locale has been seen to end without a word: the question is
    // asked again, and a probe that never answers is named with its status.
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Started probe = Start(words, fs::temp_directory_path(), OutputMode::Captured,
                                    RunAs::Caller, false);
        std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
        const int status = probe.pid > 0 ? Wait(probe.pid) : -1;
        if (!text.empty()) {
            return text;
        }
        failures += " status " + std::to_string(status);
    }
    ADD_FAILURE() << "the probe gave no code page:" << failures;
    return "";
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

// Every file under a directory, with its bytes and its modification time:
// a file written by mistake shows in one or the other, a file made by
// mistake as a new entry.
struct FileState {
    Bytes bytes;
    long long modified;
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && modified == other.modified;
    }
};
using Tree = std::map<std::string, FileState>;

Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        struct stat status {};
        stat(entry.path().c_str(), &status);
        tree[fs::relative(entry.path(), root).string()] = {
            bytes, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
    }
    return tree;
}

// The tree afterwards is the tree before, but for the files named, each
// mirrored once.
void ExpectOnlyMirrored(const Tree& before, const fs::path& root,
                        const std::set<std::string>& mirrored, const std::string& run) {
    const Tree after = Snapshot(root);
    for (const auto& [name, state] : after) {
        if (before.count(name) == 0) {
            ADD_FAILURE() << name << " was made by " << run;
        }
    }
    for (const auto& [name, state] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " was removed by " << run;
        } else if (mirrored.count(name) != 0) {
            EXPECT_EQ(found->second.bytes, MirrorTilesByPixel(state.bytes, 8)) << name << ", " << run;
        } else {
            EXPECT_TRUE(found->second == state) << name << " was written by " << run;
        }
    }
}

// Windows matches a pattern against each file's 8.3 short name as well as
// its long one: "*.bmp" finds "sprites.bmp~" as SPRITE~1.BMP, and editors'
// backups of a sheet are the files that would be written. Only a file's own
// name counts, as on Linux.
TEST(Names, AMatchThroughAShortNameAloneIsNoMatch) {
    const char* const files[] = {"sprites.bmp", "tiles.bmp",  "foo.bmpx",
                                 "sprites.bmp~", "tiles.bmp2", "a.bmp_old"};
    struct Case {
        const char* pattern;
        std::set<std::string> mirrored;
    };
    for (const Case& c : {
             Case{"*.bmp", {"sprites.bmp", "tiles.bmp"}},
             Case{"s*.bmp", {"sprites.bmp"}},
             Case{"*.bmp_old", {"a.bmp_old"}},
             Case{"sprites.bmp", {"sprites.bmp"}},
         }) {
        ScratchDirectory scratch;
        for (const char* name : files) {
            scratch.Write(name, Sheet());
            SetOldTimes(scratch.path() / name);
        }
        const Tree before = Snapshot(scratch.path());
        const ToolRun run = RunTool(scratch.path(), {c.pattern, "8"});
        std::string expected = kBanner;
        for (const std::string& name : c.mirrored) {
            expected += ProcessingLine(name, 8);
        }
        EXPECT_TRUE(OutputMatches(run.output, expected)) << c.pattern;
        EXPECT_EQ(run.status, 0) << c.pattern;
        ExpectOnlyMirrored(before, scratch.path(), c.mirrored, c.pattern);
    }
}

// A pattern whose last part is empty, . or .. names a folder, not files in
// it. Windows would search for the folder itself and hand back its name,
// which put behind the folder part typed names a file inside it (sub\.
// would reach sub/sub): refused as nothing found, on every system.
TEST(Names, APatternNamingAFolderReachesNothingInIt) {
    struct Case {
        const char* runIn;
        const char* pattern;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"pic.bmp", "."},
             Case{"sub", ".."},
             Case{"", "sub/."},
             Case{"", "sub\\."},
             Case{"", "sub/.."},
             Case{"", "sub\\.."},
             Case{"", "w/sub/../.."},
             Case{"", "w\\sub\\..\\.."},
             Case{"", "pic.bmp/"},
             Case{"pic.bmp", "Z:."},
         }) {
        ScratchDirectory scratch;
        for (const char* name : {"pic.bmp/pic.bmp", "sub/sub", "sub/pic.bmp", "w/pic.bmp",
                                 "w/sub/sub", "w/w", "sub/pic.bmp"}) {
            fs::create_directories((scratch.path() / name).parent_path());
            scratch.Write(name, Sheet());
            SetOldTimes(scratch.path() / name);
        }
        const Tree before = Snapshot(scratch.path());
        const std::string run = std::string("'") + c.pattern + "' in '" + c.runIn + "'";
        const ToolRun result = RunTool(scratch.path() / c.runIn, {c.pattern, "8"});
        // A folder's path that ends in its separator is the folder, which
        // cannot be opened as a sheet, followed by the line that names the
        // sheets in it.
        const std::string pattern = c.pattern;
        const std::string expected =
            pattern == "pic.bmp/"
                ? ProcessingLine(pattern, 8) +
                      FailureLine(CannotOpenMessage(pattern), SystemError::IsDirectory) +
                      Filled(ShellOfTheTool().folderHint, {"", pattern, "8"}) + RunSummaryLine(0, 1)
                : FailureLine(NoMatchMessage(c.pattern), SystemError::NoSuchFile);
        EXPECT_TRUE(OutputMatches(result.output, kBanner + expected)) << run;
        EXPECT_EQ(result.status, 0) << run;
        ExpectOnlyMirrored(before, scratch.path(), {}, run);
    }
}

// Names that Windows never hands back from its own disks, but a share or a
// Linux disk under wine can: with a separator or a drive colon in them. Put
// behind the folder part, each would be read as a path to another file
// (back/slash.bmp, a file outside the folder, w.bmp on drive C, y.bmp a
// second time). On Windows each is refused as an invalid name and nothing is
// opened in its place; on Linux they are plain names, mirrored as such.
TEST(Names, AFoundNameIsNeverReadAsAPath) {
    const std::set<std::string> odd = {"back\\slash.bmp", "x\\..\\..\\outside\\up.bmp", "c:w.bmp",
                                       "z:y.bmp"};
    ScratchDirectory scratch;
    fs::create_directories(scratch.path() / "in");
    for (const std::string& name : odd) {
        scratch.Write("in/" + name, Sheet());
    }
    for (const char* name : {"in/y.bmp", "in/w.bmp", "in/back/slash.bmp", "outside/up.bmp"}) {
        fs::create_directories((scratch.path() / name).parent_path());
        scratch.Write(name, Sheet());
    }
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        if (entry.is_regular_file()) {
            SetOldTimes(entry.path());
        }
    }
    const Tree before = Snapshot(scratch.path());
    const ToolRun run = RunTool(scratch.path() / "in", {"*.bmp", "8"});

    std::set<std::string> mirrored = {"in/w.bmp", "in/y.bmp"};
    std::string expected = kBanner;
    std::set<std::string> names(odd);
    names.insert({"w.bmp", "y.bmp"});
    for (const std::string& name : names) {
        expected += ProcessingLine(name, 8);
        if (odd.count(name) == 0) {
            continue;
        }
        if (ToolIsWindows()) {
            expected += FailureLine(CannotOpenMessage(name), SystemError::InvalidName);
        } else {
            mirrored.insert("in/" + name);
        }
    }
    if (ToolIsWindows()) {
        expected += RunSummaryLine(2, static_cast<int>(odd.size()));
    }
    EXPECT_TRUE(OutputMatches(run.output, expected));
    EXPECT_EQ(run.status, 0);
    ExpectOnlyMirrored(before, scratch.path(), mirrored, "*.bmp");
}

// Names of dots and blanks, and names that end in one: on Linux plain
// names, mirrored as such. Windows tidies a trailing dot or blank away on
// the way to the file system; behind \\?\ a name is passed as written,
// but wine tidies one of dots and blanks alone all the same, and reaches
// the folder or its parent instead: said to be a name it cannot open, not
// a link, and nothing else is opened in its place.
TEST(Names, NamesOfDotsAndBlanksAreMirroredOrSaidToBeUnreachable) {
    const std::set<std::string> names = {" ", ". ", ".. ", "...", "a.", "b "};
    ScratchDirectory scratch;
    fs::create_directories(scratch.path() / "in");
    for (const std::string& name : names) {
        scratch.Write("in/" + name, Sheet());
    }
    scratch.Write("outside.bmp", Sheet());
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
        if (entry.is_regular_file()) {
            SetOldTimes(entry.path());
        }
    }
    const Tree before = Snapshot(scratch.path());
    // On Linux a wildcard passes names that begin with a dot by, as the
    // shell does: ".*" reaches them.
    std::set<std::string> mirrored;
    for (const char* pattern : {"*", ".*"}) {
        if (ToolIsWindows() && pattern[0] == '.') {
            continue;
        }
        const ToolRun run = RunTool(scratch.path() / "in", {pattern, "8"});
        std::string expected = kBanner;
        int refused = 0;
        int taken = 0;
        for (const std::string& name : names) {
            if (!ToolIsWindows() && (name[0] == '.') != (pattern[0] == '.')) {
                continue;
            }
            expected += ProcessingLine(name, 8);
            if (ToolIsWindows() && name.find_first_not_of(". ") == std::string::npos) {
                expected += FailureLine(CannotOpenMessage(name), SystemError::InvalidName);
                ++refused;
            } else {
                mirrored.insert("in/" + name);
                ++taken;
            }
        }
        if (refused != 0) {
            expected += RunSummaryLine(taken, refused);
        }
        EXPECT_TRUE(OutputMatches(run.output, expected)) << pattern;
        EXPECT_EQ(run.status, 0);
    }
    ExpectOnlyMirrored(before, scratch.path(), mirrored, "* and .*");
}

// The folder as the tool's system writes it: on Windows (wine) the drive Z:
// and backslashes.
std::string SystemFolder(const fs::path& folder) {
    if (!ToolIsWindows()) {
        return folder.string();
    }
    std::string path = "Z:" + folder.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The 8.3 short name Windows gives a file of the folder, or "".
std::string ShortNameOf(const fs::path& folder, const std::string& name) {
    std::vector<std::string> words = CommandWords("KESTROVA_PROBE", nullptr);
    words.insert(words.end(), {"short", name});
    const Started probe = Start(words, folder, OutputMode::Captured, RunAs::Caller, false);
    std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
    if (probe.pid > 0) {
        Wait(probe.pid);
    }
    return text;
}

// Names the system tidies (a trailing dot or blank), aliases (an 8.3 short
// name) or cannot tell apart (Linux names that are not UTF-8, as wine shows
// them): each file is written at most once, and only the files the pattern
// names. On Windows a pattern that begins \\.\ or //./ keeps trailing dots
// and blanks as \\?\ does, a short name typed whole names its file, and a
// colon in the last part (a stream) is an invalid name.
TEST(Names, NamesTheSystemTidiesOrCannotTellApartReachEachFileAtMostOnce) {
    const std::vector<std::string> files = {"a.bmp",      "a.bmp.",        "a.bmp ",
                                            "b.bmp",      "b.bmp .",       "sheet.bmp~",
                                            "hi\xff.bmp", "hi\xfe.bmp",    "hi\xef\xbf\xbd.bmp"};
    const std::set<std::string> notUtf8 = {"hi\xff.bmp", "hi\xfe.bmp", "hi\xef\xbf\xbd.bmp"};
    struct Case {
        std::string pattern;
        std::set<std::string> mirrored;  // each once; the rest untouched
        std::string output;              // after the banner; unchecked when empty
    };
    ScratchDirectory probeFolder;
    std::vector<Case> cases = {
        {"a.bmp:*", {},
         FailureLine(NoMatchMessage("a.bmp:*"),
                     ToolIsWindows() ? SystemError::InvalidName : SystemError::NoSuchFile)},
        {"a.bmp:s", {},
         FailureLine(NoMatchMessage("a.bmp:s"),
                     ToolIsWindows() ? SystemError::InvalidName : SystemError::NoSuchFile)},
        // Checked below: wine may show names that are not UTF-8 as one.
        {"hi*.bmp", ToolIsWindows() ? std::set<std::string>{} : notUtf8, ""},
    };
    if (ToolIsWindows()) {
        const std::string folder = SystemFolder(probeFolder.path());
        std::string slashed = folder;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        for (const std::string& pattern : {"\\\\.\\" + folder + "\\a.bmp*", "//./" + slashed + "/a.bmp*"}) {
            std::string output;
            for (const char* name : {"a.bmp", "a.bmp ", "a.bmp."}) {
                output += ProcessingLine(pattern.substr(0, pattern.size() - 6) + name, 8);
            }
            cases.push_back({pattern, {"a.bmp", "a.bmp.", "a.bmp "}, output});
        }
    }
    for (const Case& c : cases) {
        // Each case in a folder of its own, the first the one the patterns name.
        ScratchDirectory own;
        const ScratchDirectory& scratch = c.pattern[0] == '\\' || c.pattern[0] == '/' ? probeFolder : own;
        for (const std::string& name : files) {
            scratch.Write(name, Sheet());
            SetOldTimes(scratch.path() / name);
        }
        const Tree before = Snapshot(scratch.path());
        const ToolRun run = RunTool(scratch.path(), {c.pattern, "8"});
        EXPECT_EQ(run.status, 0) << c.pattern;
        if (!c.output.empty()) {
            EXPECT_TRUE(OutputMatches(run.output, kBanner + c.output)) << c.pattern;
        }
        if (c.pattern != "hi*.bmp" || !ToolIsWindows()) {
            ExpectOnlyMirrored(before, scratch.path(), c.mirrored, c.pattern);
            continue;
        }
        // Each of them mirrored once or untouched (mirrored twice, a file
        // would have its bytes back but not its time), one of them at least.
        const Tree after = Snapshot(scratch.path());
        int mirroredOnce = 0;
        for (const std::string& name : files) {
            const bool untouched = after.at(name) == before.at(name);
            const bool once = after.at(name).bytes == MirrorTilesByPixel(Sheet(), 8);
            EXPECT_TRUE(untouched || (once && notUtf8.count(name) != 0)) << name;
            mirroredOnce += once ? 1 : 0;
        }
        EXPECT_GE(mirroredOnce, 1);
    }
    if (ToolIsWindows()) {
        // A short name typed whole: its file, shown by its long name.
        ScratchDirectory scratch;
        for (const std::string& name : files) {
            scratch.Write(name, Sheet());
            SetOldTimes(scratch.path() / name);
        }
        const std::string alias = ShortNameOf(scratch.path(), "sheet.bmp~");
        ASSERT_FALSE(alias.empty());
        ASSERT_NE(alias, "sheet.bmp~");
        const Tree before = Snapshot(scratch.path());
        const ToolRun run = RunTool(scratch.path(), {alias, "8"});
        EXPECT_EQ(run.status, 0) << alias;
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("sheet.bmp~", 8))) << alias;
        ExpectOnlyMirrored(before, scratch.path(), {"sheet.bmp~"}, alias);
    }
}

// Lines name their files in full, however deep: two files in a deep tree
// get lines of their own, a file refused there is named, and no line is cut
// inside a character. Over 1,500 bytes of UTF-8, three to a character.
TEST(Names, EveryLineNamesADeepFileInFull) {
    for (const Locale& locale : LocalesToTry()) {
        UnderLocale(locale, [&] {
            ScratchDirectory scratch;
            std::string directory;
            for (int i = 0; directory.size() < 1500; ++i) {
                directory += "タイルの束" + std::to_string(i) + "/";
            }
            fs::create_directories(scratch.path() / directory / "c.bmp");
            scratch.Write(directory + "a.bmp", Sheet());
            scratch.Write(directory + "b.bmp", Sheet());

            const ToolRun run = RunTool(scratch.path(), {directory + "*.bmp", "8"});
            EXPECT_TRUE(OutputMatches(
                run.output,
                kBanner + ProcessingLine(directory + "a.bmp", 8) +
                    ProcessingLine(directory + "b.bmp", 8) + ProcessingLine(directory + "c.bmp", 8) +
                    FailureLine(CannotOpenMessage(directory + "c.bmp"), SystemError::IsDirectory) +
                    RunSummaryLine(2, 1)));
            EXPECT_EQ(scratch.Read(directory + "a.bmp"), MirrorTilesByPixel(Sheet(), 8));
            EXPECT_EQ(scratch.Read(directory + "b.bmp"), MirrorTilesByPixel(Sheet(), 8));

            // The absolute path, and on Windows also in the drive's own form.
            std::vector<std::string> absolutes = {(scratch.path() / directory / "a.bmp").string()};
            if (ToolIsWindows()) {
                std::string drive = "Z:" + absolutes[0];
                std::replace(drive.begin(), drive.end(), '/', '\\');
                absolutes.push_back(drive);
            }
            for (const std::string& absolute : absolutes) {
                const ToolRun again = RunTool(scratch.path(), {absolute, "8"});
                EXPECT_TRUE(OutputMatches(again.output, kBanner + ProcessingLine(absolute, 8)));
            }
            EXPECT_EQ(scratch.Read(directory + "a.bmp"),
                      absolutes.size() == 2 ? MirrorTilesByPixel(Sheet(), 8) : Sheet());
        });
    }
}

// A pattern longer than any path is refused with the system's reason; the
// name in the line is whole where the system could take it, or cut before a
// character and marked, never leaving the reason out.
TEST(Names, APatternLongerThanAnyPathIsReportedWithItsReason) {
    ScratchDirectory scratch;
    std::string pattern;
    while (pattern.size() < 30000) {
        pattern += "表";
    }
    const ToolRun run = RunTool(scratch.path(), {pattern, "8"});
    EXPECT_EQ(run.status, 0);
    const std::string whole = kBanner + FailureLine(NoMatchMessage(pattern), SystemError::NameTooLong);
    if (OutputMatches(run.output, whole)) {
        return;
    }
    // Cut: the kept part is a prefix of whole characters, then the mark.
    const std::size_t cut = run.output.find("...' : ");
    ASSERT_NE(cut, std::string::npos) << run.output.substr(0, 200);
    const std::size_t start = std::string(kBanner).size() + std::string("Error: '").size();
    ASSERT_GT(cut, start + 4000);
    EXPECT_EQ((cut - start) % 3, 0u);
    const std::string shown = pattern.substr(0, cut - start) + "...";
    EXPECT_TRUE(OutputMatches(run.output, kBanner + FailureLine(NoMatchMessage(shown),
                                                                SystemError::NameTooLong)));
}

}  // namespace
