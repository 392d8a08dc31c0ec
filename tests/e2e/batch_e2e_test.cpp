// The tool's command line, messages, exit statuses and file handling, seen
// from outside: every byte of standard output is compared.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "e2e/tool_runner.h"
#include "runtime/messages.h"
#include "support/width_texts.h"
#include "runtime/command_options.h"
#include "tile/bitmap_layout.h"

namespace {

std::string Usage(int parameters) {
    return UsageText(std::to_string(parameters), ProgramNameShown());
}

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

// Help and version, asked for as the only parameter, answer with status 0
// and without the banner; any other single parameter is still a usage error.
TEST(Parameters, HelpAndVersionAloneAnswerWithStatusZero) {
    ScratchDirectory scratch;
    const std::string help = "Usage: " + ProgramNameShown() +
                             " <bitmap file(s)|wildcard> <tile width (pixels)>\n";
    const texts::ShellTexts& shell = ShellOfTheTool();
    const std::string manual = shell.manualHint;
    std::string options;
    for (const ParameterSpec& parameter : kParameters) {
        options += parameter.helpLine;
    }
    for (const OptionSpec& option : kOptions) {
        options += ToolIsWindows() ? option.windowsHelpLine : option.posixHelpLine;
    }
    const std::string whole =
        Filled(texts::kHelp, {ProgramNameShown(), shell.quoteLine, ProgramNameShown(), ProgramNameShown()}) +
        options + manual;
    // Windows' own way of asking for help is listed where it works.
    EXPECT_EQ(whole.find("/?") != std::string::npos, ToolIsWindows());
    for (const char* asked : {"--help", "-h", "/?"}) {
        const ToolRun run = RunTool(scratch.path(), {asked});
        if (std::string(asked) == "/?" && !ToolIsWindows()) {
            // A Unix tool reads /? as a name, as a pattern with one parameter.
            EXPECT_TRUE(OutputMatches(run.output, kBanner + Usage(1))) << asked;
            EXPECT_EQ(run.status, 1) << asked;
            continue;
        }
        EXPECT_EQ(run.status, 0) << asked;
        EXPECT_TRUE(OutputMatches(run.output.substr(0, run.output.find('\n') + 1), help)) << asked;
        EXPECT_NE(run.output.find(WithLineEnds("odd\nwidths too: a 9-pixel font takes 9")),
                  std::string::npos)
            << asked;
        ASSERT_GE(run.output.size(), WithLineEnds(manual).size()) << asked;
        EXPECT_EQ(run.output.substr(run.output.size() - WithLineEnds(manual).size()),
                  WithLineEnds(manual))
            << asked;
        EXPECT_TRUE(OutputMatches(run.output, whole)) << asked;
    }
    for (const char* asked : {"--version", "-V"}) {
        const ToolRun run = RunTool(scratch.path(), {asked});
        EXPECT_EQ(run.status, 0) << asked;
        EXPECT_EQ(run.output, WithLineEnds(std::string("kestrova ") + KESTROVA_VERSION + "\n"))
            << asked;
    }
    // Anything else alone is the usage, and a word shaped as an option is
    // named as none of the tool's.
    for (const char* other : {"--hel", "-v", "--HELP", "-help"}) {
        const ToolRun run = RunTool(scratch.path(), {other});
        EXPECT_TRUE(OutputMatches(
            run.output, kBanner + Usage(1) +
                            Filled(texts::kUnknownOptionHint,
                                   {other, kOptionsListed})))
            << other;
        EXPECT_EQ(run.status, 1) << other;
    }
}

// "kestrova *.bmp 16" in a POSIX shell arrives as every name the pattern
// matched, then the width: the second name must never be taken for a width.
TEST(Parameters, MoreThanTwoAreRefusedBeforeAnyFileIsTouched) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    for (const char* name : {"001.bmp", "002.bmp", "16x16_font.bmp"}) {
        scratch.Write(name, sheet);
    }
    const char* unquoted = ShellOfTheTool().unquotedWildcardHint;
    // The hint names the pattern the names suggest and the width typed last,
    // quoted as the shell needs: never an example's.
    struct Case {
        std::vector<std::string> parameters;
        int count;
        const char* pattern;
        const char* width;
    };
    std::vector<std::string> many(127, "16");
    for (const Case& c : {Case{{"001.bmp", "002.bmp", "16"}, 3, "'*.bmp'", "16"},
                          Case{{"001.bmp", "16x16_font.bmp", "8"}, 3, "'*.bmp'", "8"},
                          Case{{"art/a b.bmp", "art/c.bmp", "12px"}, 3, "'art/*.bmp'", "12px"},
                          Case{{"x.png", "y.bmp", "8 px"}, 3, "'*'", "'8 px'"},
                          Case{{"*.bmp", "16", "extra", "more"}, 4, "'*'", "more"},
                          Case{many, 127, "'*'", "16"}}) {
        const std::string hint =
            unquoted == nullptr ? "" : Filled(unquoted, {ProgramNameShown(), c.pattern, c.width});
        const ToolRun run = RunTool(scratch.path(), c.parameters);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + Usage(c.count) + hint)) << c.count;
        EXPECT_EQ(run.status, 1);
    }
    for (const char* name : {"001.bmp", "002.bmp", "16x16_font.bmp"}) {
        EXPECT_EQ(scratch.Read(name), sheet) << name;
    }
}

// An option after the two parameters is said to belong before them, in
// place of the hint about a wildcard the shell expanded, in the words typed
// (the pattern quoted where the shell needs it); nothing is touched.
TEST(Parameters, AnOptionAfterThemIsToldToComeFirst) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    scratch.Write("a.bmp", sheet);
    const std::string pattern = ToolIsWindows() ? "*.bmp" : "'*.bmp'";
    for (const char* option : {"-n", "--dry-run", "--help", "-V"}) {
        const ToolRun run = RunTool(scratch.path(), {"*.bmp", "8", option});
        const std::string words = std::string(option) + " " + pattern + " 8";
        EXPECT_TRUE(OutputMatches(run.output, kBanner + Usage(3) +
                                                  Filled(ShellOfTheTool().optionsFirstHint, {words})))
            << option;
        EXPECT_EQ(run.status, 1) << option;
    }
    // An option's value moves with it.
    const ToolRun valued = RunTool(scratch.path(), {"*.bmp", "8", "--output", "out", "-n"});
    EXPECT_TRUE(OutputMatches(
        valued.output, kBanner + Usage(5) +
                           Filled(ShellOfTheTool().optionsFirstHint,
                                  {"--output out -n " + pattern + " 8"})));
    EXPECT_EQ(valued.status, 1);
    EXPECT_EQ(scratch.Read("a.bmp"), sheet);
}

// A misspelt or unknown option is named as such, with the options there
// are, in place of the hint about quoting; nothing is touched. A first
// parameter with a dot is a file's name, and gets the quoting hint.
TEST(Parameters, AnUnknownOptionIsNamedWithTheOptionsThereAre) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    scratch.Write("a.bmp", sheet);
    for (const char* option : {"--dryrun", "-x", "--out=art", "-o=art"}) {
        const ToolRun run = RunTool(scratch.path(), {option, "*.bmp", "16"});
        EXPECT_TRUE(OutputMatches(
            run.output,
            kBanner + Usage(3) +
                Filled(texts::kUnknownOptionHint,
                       {option, kOptionsListed})))
            << option << ":\n"
            << run.output;
        EXPECT_EQ(run.status, 1) << option;
    }
    const ToolRun named = RunTool(scratch.path(), {"-a.bmp", "b.bmp", "16"});
    EXPECT_EQ(named.output.find("is not an option"), std::string::npos) << named.output;
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(scratch.Read("a.bmp"), sheet);
}

// A flip or a half turn asks for a tile height and never guesses one, and
// a height given is held to every sheet, the mirror's too: each refusal
// before any file, or of the sheet, with nothing touched.
TEST(Parameters, AFlipNeedsATileHeightAndAHeightGivenIsHeldToTheSheet) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 32, 6, false}, [](int x, int y) { return x * 3 + y; });
    scratch.Write("a.bmp", sheet);
    struct Case {
        std::vector<std::string> words;
        std::string lines;
        int status;
    };
    const Case cases[] = {
        {{"--flip", "a.bmp", "16"}, HeightNeededLine(), 1},
        {{"-t", "a.bmp", "16px"}, HeightNeededLine(), 1},
        {{"--flip", "a.bmp", "16x0"}, UnusableHeightLine(), 1},
        {{"a.bmp", "16x4"},
         ProcessingSizedLine("a.bmp", 16, 4, "mirrored") + NotWholeTileRowsLine(4) +
             RunSummaryLine(0, 1),
         0},
        {{"--turn", "a.bmp", "16x4"},
         ProcessingSizedLine("a.bmp", 16, 4, "turned half around") + NotWholeTileRowsLine(4) +
             RunSummaryLine(0, 1),
         0},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(scratch.path(), c.words);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + c.lines)) << c.words.back();
        EXPECT_EQ(run.status, c.status) << c.words.back();
    }
    EXPECT_EQ(scratch.Read("a.bmp"), sheet);
}

// Every width text: one the tool cannot use refuses the run before any file
// is touched; one it can is used as read, odd ones too, shown in the progress
// line, and mirrors the sheet, or refuses it when the sheet is not whole
// tiles wide (288 pixels: 2, 3, 8, 9, 12, 16 and 32 fit).
TEST(Parameters, EachWidthIsReadAsTheToolsDecimalAndUsedAsReadOrRefused) {
    constexpr int kSheetWidth = 288;
    const Bytes sheet = MakeSheet({8, kSheetWidth, 4, false}, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    for (const WidthText& c : WidthTexts()) {
        ScratchDirectory scratch;
        scratch.Write("a.bmp", sheet);
        const ToolRun run = RunTool(scratch.path(), {"a.bmp", c.text});
        if (!Usable(c)) {
            EXPECT_TRUE(OutputMatches(run.output, kBanner + std::string(UnusableWidthLine()))) << c.text;
            EXPECT_EQ(run.status, 1) << c.text;
            EXPECT_EQ(scratch.Read("a.bmp"), sheet) << c.text;
            continue;
        }
        const int used = c.read;
        const bool whole = kSheetWidth % used == 0;
        EXPECT_TRUE(OutputMatches(run.output,
                                  kBanner + ProcessingLine("a.bmp", used) +
                                      (whole ? "" : NotWholeTilesLine(used) + RunSummaryLine(0, 1))))
            << c.text;
        EXPECT_EQ(run.status, 0) << c.text;
        EXPECT_EQ(scratch.Read("a.bmp"), whole ? MirrorTilesByPixel(sheet, used) : sheet) << c.text;
    }
}

TEST(Batch, ReportsEveryKindOfFailureAndGoesOn) {
    const Bytes good = Sheet8();
    Bytes compressed = MakeRawBitmap(8, 32);
    PutLe32(compressed, bitmap::kCompressionOffset, 1);
    Bytes notBitmap = good;
    notBitmap[0] = 'P';
    Bytes insideHeaders = MakeRawBitmap(8, 32);
    PutLe32(insideHeaders, bitmap::kPixelOffsetOffset, 22);
    RunOverFiles(
        {
            Accepted("a.bmp", good, MirrorTilesByPixel(good, 16)),
            Refused("b.bmp", MakeRawBitmap(24, 32), NotFourOrEightBitLine()),
            Refused("c.bmp", compressed, CompressedLine()),
            Directory("d.bmp", FailureLine(CannotOpenMessage("d.bmp"), SystemError::IsDirectory)),
            Refused("e.bmp", {}, FailureLine(kMappingObjectFailedMessage, SystemError::EmptyFile)),
            // 24 pixels are not a whole number of tiles of 16.
            Refused("f.bmp", MakeRawBitmap(8, 24), NotWholeTilesLine(16)),
            Refused("g.bmp", notBitmap, InvalidFormatLine()),
            Refused("h.bmp", insideHeaders, InvalidFormatLine()),
            Accepted("z.bmp", good, MirrorTilesByPixel(good, 16)),
        },
        "*.bmp", "16");
}

TEST(Batch, APatternThatMatchesNothingIsReportedWithStatusZero) {
    ScratchDirectory scratch;
    scratch.Write("a.txt", Sheet8());
    // On POSIX systems a wildcard does not match a leading dot; on Windows it does.
    const bool dotHidden = !ToolIsWindows();
    if (dotHidden) {
        scratch.Write(".hidden.bmp", Sheet8());
    }
    struct Case {
        const char* pattern;
        SystemError error;
    };
    for (const Case& c : {Case{"*.bmp", SystemError::NoSuchFile},
                          Case{"none.bmp", SystemError::NoSuchFile},
                          Case{"missing/*.bmp", SystemError::NoSuchDirectory}}) {
        const ToolRun run = RunTool(scratch.path(), {c.pattern, "16"});
        EXPECT_TRUE(OutputMatches(
            run.output, kBanner + FailureLine(NoMatchMessage(c.pattern), c.error)))
            << c.pattern;
        EXPECT_EQ(run.status, 0) << c.pattern;
    }
    EXPECT_EQ(scratch.Read("a.txt"), Sheet8());
    if (dotHidden) {
        EXPECT_EQ(scratch.Read(".hidden.bmp"), Sheet8());
    }
}

// Every name a pattern matches is taken as a file: a directory among them is
// refused and the walk goes on. A directory's entries for itself and its
// parent, which some systems list, are never opened.
TEST(Batch, ADirectoryAmongTheMatchesIsRefusedAndTheWalkGoesOn) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet8();
    scratch.Write("a", sheet);
    std::filesystem::create_directory(scratch.path() / "b");
    scratch.Write("c", sheet);
    const ToolRun run = RunTool(scratch.path(), {"*", "8"});
    EXPECT_TRUE(OutputMatches(run.output,
                              kBanner + ProcessingLine("a", 8) + ProcessingLine("b", 8) +
                                  FailureLine(CannotOpenMessage("b"), SystemError::IsDirectory) +
                                  ProcessingLine("c", 8) + RunSummaryLine(2, 1)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scratch.Read("a"), MirrorTilesByPixel(sheet, 8));
    EXPECT_EQ(scratch.Read("c"), MirrorTilesByPixel(sheet, 8));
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

// A folder named where its sheets were meant, with its separator or
// without, is followed by the line that names the sheets in it; its sheets
// are untouched. A wildcard that matches a folder among the sheets gets no
// such line.
TEST(Batch, AFolderNamedForItsSheetsIsExplained) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.path() / "art");
    const Bytes sheet = Sheet8();
    scratch.Write("art/x.bmp", sheet);
    const std::string separator = ToolIsWindows() ? "\\" : "/";
    // The hint carries the width typed, whichever it is.
    const std::string hint = Filled(ShellOfTheTool().folderHint, {"", "art" + separator, "16"});
    const std::string hint8 = Filled(ShellOfTheTool().folderHint, {"", "art" + separator, "8"});
    // With its separator, the folder is answered as without it: named as a
    // file that cannot be opened, never as a name not found.
    const ToolRun slash = RunTool(scratch.path(), {"art" + separator, "8"});
    EXPECT_TRUE(OutputMatches(slash.output, kBanner + ProcessingLine("art" + separator, 8) +
                                                FailureLine(CannotOpenMessage("art" + separator),
                                                            SystemError::IsDirectory) +
                                                hint8 + RunSummaryLine(0, 1)))
        << slash.output;
    EXPECT_EQ(slash.status, 0);
    // The hint repeats the options typed: followed, it does what was asked.
    const ToolRun dry = RunTool(scratch.path(), {"--dry-run", "art" + separator, "8"});
    EXPECT_TRUE(OutputMatches(
        dry.output, kBanner + ProcessingLine("art" + separator, 8) +
                        FailureLine(CannotOpenMessage("art" + separator), SystemError::IsDirectory) +
                        Filled(ShellOfTheTool().folderHint, {"--dry-run ", "art" + separator, "8"}) +
                        DryRunSummaryLine("0", "1")))
        << dry.output;
    EXPECT_EQ(dry.status, 1);
    std::filesystem::create_directories(scratch.path() / "my out");
    const std::string quoted = ToolIsWindows() ? "\"my out\"" : "'my out'";
    const ToolRun copies = RunTool(scratch.path(), {"-o", "my out", "--flip", "art", "16x4"});
    EXPECT_TRUE(OutputMatches(
        copies.output,
        kBanner + ProcessingSizedLine("art", 16, 4, "flipped top to bottom") +
            FailureLine(CannotOpenMessage("art"), SystemError::IsDirectory) +
            Filled(ShellOfTheTool().folderHint, {"-o " + quoted + " --flip ", "art" + separator, "16x4"}) +
            RunSummaryLine(0, 1)))
        << copies.output;
    const ToolRun bare = RunTool(scratch.path(), {"art", "16"});
    EXPECT_TRUE(OutputMatches(bare.output, kBanner + ProcessingLine("art", 16) +
                                               FailureLine(CannotOpenMessage("art"),
                                                           SystemError::IsDirectory) +
                                               hint + RunSummaryLine(0, 1)))
        << bare.output;
    const ToolRun wildcard = RunTool(scratch.path(), {"a*", "16"});
    EXPECT_EQ(wildcard.output.find("To mirror the sheets in a folder"), std::string::npos);
    EXPECT_EQ(scratch.Read("art/x.bmp"), sheet);
}

// Windows takes a backslash as a separator as well; elsewhere it is an
// ordinary character of a name.
// A wildcard in the folder part matches nothing (only the last part is
// expanded); the report is followed by the way to reach every folder.
TEST(Batch, AWildcardInTheFolderPartIsExplained) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.path() / "art" / "a");
    const Bytes sheet = Sheet8();
    scratch.Write("art/a/x.bmp", sheet);
    // The hint reaches every folder under the part before the first
    // wildcard, looks there for the pattern's last part, with the width
    // typed.
    struct Case {
        const char* pattern;
        const char* width;
        const char* folder;
        const char* last;
    };
    for (const Case& c : {Case{"art/*/*.bmp", "16", "art", "*.bmp"},
                          Case{"art/?/x.bmp", "8", "art", "x.bmp"},
                          Case{"*/x.bmp", "12", ".", "x.bmp"}}) {
        const std::string folder = c.folder;
        const std::string last = c.last;
        const std::string hint =
            ToolIsWindows()
                ? Filled(ShellOfTheTool().folderWildcardHint,
                         {last, folder, folder, last, "", c.width, folder, last, "", c.width})
                : Filled(ShellOfTheTool().folderWildcardHint,
                         {folder, folder, "", "'{}/" + last + "'", c.width});
        const ToolRun run = RunTool(scratch.path(), {c.pattern, c.width});
        EXPECT_TRUE(OutputMatches(run.output,
                                  kBanner + NoMatchMessage(c.pattern) + kAnyText + LineEnd() + hint))
            << c.pattern << ":\n"
            << run.output;
        EXPECT_EQ(run.status, 0) << c.pattern;
    }
    // The options typed go with it; a run into an output folder gets none
    // (copies from many folders would meet there under one name).
    const ToolRun turned = RunTool(scratch.path(), {"--turn", "art/*/*.bmp", "16x4"});
    EXPECT_NE(turned.output.find(ToolIsWindows() ? "do kestrova --turn \"%f\" 16x4"
                                                 : "-exec kestrova --turn '{}/*.bmp' 16x4 ';'"),
              std::string::npos)
        << turned.output;
    std::filesystem::create_directories(scratch.path() / "out");
    const ToolRun copies = RunTool(scratch.path(), {"-o", "out", "art/*/*.bmp", "16"});
    EXPECT_EQ(copies.output.find("Wildcards work"), std::string::npos) << copies.output;
    EXPECT_EQ(copies.status, 1);
    // A pattern that finds nothing with its wildcards in the last part only
    // gets no such line.
    const ToolRun run = RunTool(scratch.path(), {"art/*.bmp", "16"});
    EXPECT_EQ(run.output.find("Wildcards work in the last part"), std::string::npos);
    EXPECT_EQ(scratch.Read("art/a/x.bmp"), sheet);
}

TEST(Batch, ABackslashSeparatesDirectoriesOnlyOnWindows) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path() / "art");
    const Bytes sheet = Sheet8();
    scratch.Write("art/a.bmp", sheet);
    const ToolRun run = RunTool(scratch.path(), {"art\\*.bmp", "8"});
    EXPECT_EQ(run.status, 0);
    if (ToolIsWindows()) {
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("art\\a.bmp", 8)));
        EXPECT_EQ(scratch.Read("art/a.bmp"), MirrorTilesByPixel(sheet, 8));
    } else {
        EXPECT_TRUE(OutputMatches(
            run.output, kBanner + FailureLine(NoMatchMessage("art\\*.bmp"), SystemError::NoSuchFile)));
        EXPECT_EQ(scratch.Read("art/a.bmp"), sheet);
    }
}

// A file held by another process is refused, unchanged, and the batch goes on.
TEST(Batch, AFileHeldByAnotherProcessIsRefused) {
    for (const HoldKind kind : HoldKinds()) {
        const int label = static_cast<int>(kind);
        ScratchDirectory scratch;
        const Bytes sheet = Sheet8();
        scratch.Write("a.bmp", sheet);
        scratch.Write("b.bmp", sheet);
        ToolRun run;
        {
            HeldFile held(scratch.path(), "a.bmp", kind);
            ASSERT_TRUE(held.held()) << label;
            run = RunTool(scratch.path(), {"*.bmp", "16"});
        }
        EXPECT_TRUE(OutputMatches(run.output,
                                  kBanner + ProcessingLine("a.bmp", 16) +
                                      FailureLine(CannotOpenMessage("a.bmp"), SystemError::InUse) +
                                      ProcessingLine("b.bmp", 16) + RunSummaryLine(1, 1)))
            << label;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(scratch.Read("a.bmp"), sheet) << label;
        EXPECT_EQ(scratch.Read("b.bmp"), MirrorTilesByPixel(sheet, 16));
    }
}

// A user who may write a file but does not own it gets no lease on it:
// there the locks alone hold it, and a file another program has locked is
// refused all the same.
TEST(Batch, AFileLockedByAnotherProcessIsRefusedWhereNoLeaseCanBeHad) {
    if (ToolIsWindows() || geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run the Linux tool as another user";
    }
    for (const HoldKind kind : {HoldKind::Flock, HoldKind::RecordLock}) {
        const int label = static_cast<int>(kind);
        ScratchDirectory scratch;
        std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
        const Bytes sheet = Sheet8();
        scratch.Write("a.bmp", sheet);
        std::filesystem::permissions(scratch.path() / "a.bmp",
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_write);
        ToolRun run;
        {
            HeldFile held(scratch.path(), "a.bmp", kind);
            ASSERT_TRUE(held.held()) << label;
            run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured,
                          RunAs::Unprivileged);
        }
        EXPECT_TRUE(OutputMatches(run.output,
                                  kBanner + ProcessingLine("a.bmp", 16) +
                                      FailureLine(CannotOpenMessage("a.bmp"), SystemError::InUse) +
                                      RunSummaryLine(0, 1)))
            << label << run.output;
        EXPECT_EQ(run.status, 0) << label;
        EXPECT_EQ(scratch.Read("a.bmp"), sheet) << label;
        // Unlocked, the same user mirrors it: the refusal was the lock's.
        run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured, RunAs::Unprivileged);
        EXPECT_EQ(run.status, 0) << label << run.output;
        EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(sheet, 16)) << label;
    }
}

// Output to a file takes what it is given at once, and the tool gathers its
// lines for it and writes many in one call: the file gets every line a pipe
// gets, in the same order (refusals among them, and the count at the end),
// and the sheets the same changes.
TEST(Batch, OutputToAFileIsEveryLineAPipeGetsInTheSameOrder) {
    const Bytes sheet = Sheet8();
    Bytes broken = sheet;
    broken[0] = 'X';
    auto populate = [&](const ScratchDirectory& scratch) {
        // Enough lines to fill what is gathered more than once.
        for (int i = 0; i < 120; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "sheet-%03d.bmp", i);
            scratch.Write(name, i % 7 == 3 ? broken : sheet);
        }
    };
    ScratchDirectory piped;
    ScratchDirectory filed;
    populate(piped);
    populate(filed);
    const ToolRun toPipe = RunTool(piped.path(), {"*.bmp", "16"});
    const ToolRun toFile = RunTool(filed.path(), {"*.bmp", "16"}, OutputMode::File);
    EXPECT_EQ(toFile.status, toPipe.status);
    EXPECT_EQ(toFile.output, toPipe.output);
    EXPECT_GT(toFile.output.size(), 4096u);
    EXPECT_NE(toFile.output.find(InvalidFormatLine()), std::string::npos) << toFile.output;
    EXPECT_EQ(filed.Read("sheet-003.bmp"), broken);
    EXPECT_EQ(filed.Read("sheet-004.bmp"), MirrorTilesByPixel(sheet, 16));
    EXPECT_EQ(piped.Read("sheet-004.bmp"), MirrorTilesByPixel(sheet, 16));
}

// Output nobody reads, or past the file-size limit, is lost; the files are
// still mirrored, the ones refused are left alone, and the status is kept.
// Without any standard output, the reports must not land in the file that
// is open at the time.
TEST(Batch, OutputThatCannotBeWrittenDoesNotStopTheRun) {
    std::vector<OutputMode> modes = {OutputMode::ClosedPipe, OutputMode::Closed};
    // Windows has no file-size limit; under wine, the limit would end wine.
    if (!ToolIsWindows()) {
        modes.push_back(OutputMode::LimitedFile);
    }
    for (const OutputMode mode : modes) {
        ScratchDirectory scratch;
        const Bytes sheet = Sheet8();
        const Bytes deep = MakeRawBitmap(24, 32);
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
        if (mode == OutputMode::LimitedFile) {
            // What fitted is there: the banner, then the output up to the limit.
            const Bytes written = scratch.Read(kLimitedOutputFile);
            EXPECT_EQ(written.size(), static_cast<std::size_t>(kLimitedOutputBytes));
            EXPECT_EQ(std::string(written.begin(), written.begin() + std::string(kBanner).size()),
                      kBanner);
        }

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
                                              FailureLine(CannotOpenMessage("a.bmp"),
                                                          SystemError::ReadOnly) +
                                              RunSummaryLine(0, 1)));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scratch.Read("a.bmp"), sheet);
}

}  // namespace
