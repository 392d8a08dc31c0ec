// A dry run says, for every match, what a real run would then do, from the
// same decision, and changes nothing: each case is run dry, every file is
// checked to be as it was (bytes, times, blocks), and then run for real,
// and each file's verdict must be what the real run did with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "e2e/run_verdicts.h"
#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/header_refusals.h"
#include "support/sheet_cases.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool dry and then for real on the pattern in directory; checks
// that the dry run changed nothing, that each file's verdict is what the
// real run then did, and the dry run's status and count. Returns the real
// run's verdicts. jobWords: the job's words on the command line (its
// option, if any, then its size).
Verdicts ExpectDryRunForetellsTheRun(const fs::path& directory, const std::string& pattern,
                                     const std::vector<std::string>& jobWords,
                                     RunAs user = RunAs::Caller) {
    std::vector<std::string> words = jobWords;
    words.insert(words.end() - 1, pattern);
    std::vector<std::string> dryWords = words;
    dryWords.insert(dryWords.begin(), "--dry-run");
    const auto before = Snapshot(directory);
    const ToolRun dry = RunTool(directory, dryWords, OutputMode::Captured, user);
    EXPECT_TRUE(Snapshot(directory) == before) << pattern << ": the dry run changed a file";
    const ToolRun real = RunTool(directory, words, OutputMode::Captured, user);
    const Verdicts foretold = Parse(dry.output);
    const Verdicts done = Parse(real.output);
    const auto after = Snapshot(directory);
    EXPECT_EQ(foretold.byFile.size(), done.byFile.size()) << dry.output << real.output;
    int mirrored = 0;
    int refused = 0;
    for (const auto& [name, verdict] : foretold.byFile) {
        const auto found = done.byFile.find(name);
        if (found == done.byFile.end()) {
            ADD_FAILURE() << name << " was judged but never reached";
            continue;
        }
        if (verdict == WouldBeMirroredLine()) {
            ++mirrored;
            EXPECT_EQ(found->second, "") << name << " was foretold mirrored";
            const auto file = before.find(name);
            if (file != before.end()) {
                EXPECT_FALSE(after.at(name).bytes == file->second.bytes)
                    << name << " was foretold mirrored and is as it was";
            }
        } else {
            // A second name of a file is that file: a build's check is not
            // stopped by it.
            if (verdict.find("already mirrored as") == std::string::npos) {
                ++refused;
            }
            EXPECT_EQ(found->second, verdict) << name;
            // A second name of a file mirrored under its first shows the
            // first name's change.
            const auto file = before.find(name);
            if (file != before.end() && after.count(name) != 0 &&
                verdict.find("already mirrored as") == std::string::npos) {
                EXPECT_TRUE(after.at(name).bytes == file->second.bytes) << name << " was written";
            }
        }
    }
    EXPECT_EQ(foretold.summary,
              DryRunSummaryLine(std::to_string(mirrored), std::to_string(refused)));
    // The real run ends with the same count where it refused any file.
    EXPECT_EQ(done.summary, refused == 0 ? "" : RunSummaryLine(mirrored, refused));
    EXPECT_EQ(dry.status, refused == 0 ? 0 : 1) << pattern;
    EXPECT_EQ(real.status, 0) << pattern;
    return done;
}

Verdicts ExpectDryRunForetellsTheRun(const fs::path& directory, const std::string& pattern,
                                     const std::string& width, RunAs user = RunAs::Caller) {
    return ExpectDryRunForetellsTheRun(directory, pattern, std::vector<std::string>{width}, user);
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every refusal the checks know and every cut-short file, beside the
// sheets of every shape, a folder, an empty file, a link and a second name
// of a sheet: one folder for each tile width they are checked at.
TEST(DryRun, ForetellsEveryVerdictOfTheRefusalsAndSheetsAndChangesNothing) {
    std::map<std::vector<std::string>, std::vector<std::pair<std::string, Bytes>>> byJob;
    for (const HeaderRefusal& c : HeaderRefusals()) {
        byJob[JobWords(c.job)].push_back({c.name, c.file});
    }
    for (const HeaderRefusal& c : ShortFiles()) {
        byJob[JobWords(c.job)].push_back({"short-" + c.name, c.file});
    }
    int index = 0;
    for (const SheetCase& sheet : SheetCases()) {
        byJob[JobWords(sheet.job)].push_back(
            {"sheet-" + std::to_string(index++) + ".bmp",
             MakeSheet(sheet.shape, [](int x, int y) { return (x * 7 + y * 3) % 16; })});
    }
    for (const auto& [words, files] : byJob) {
        ScratchDirectory scratch;
        for (const auto& [name, bytes] : files) {
            WriteBytes(scratch.path() / name, bytes);
        }
        fs::create_directory(scratch.path() / "folder.bmp");
        WriteBytes(scratch.path() / "empty.bmp", {});
        fs::create_symlink(files.front().first, scratch.path() / "link.bmp");
        fs::create_hard_link(scratch.path() / files.back().first, scratch.path() / "zz-second.bmp");
        SCOPED_TRACE("size " + words.back());
        ExpectDryRunForetellsTheRun(scratch.path(), "*.bmp", words);
    }
}

// The example sheets, as the papers' programs drew them, a sheet held by
// another program, and one the user may not write: named as the real run
// names them. (Held by a process of the caller's own: under wine, another
// user's programs run in a wine of their own, which holds nothing of ours.)
TEST(DryRun, ForetellsHeldAndReadOnlyFilesAndTheExamples) {
    for (const HoldKind kind : HoldKinds()) {
        ScratchDirectory scratch;
        const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y; });
        WriteBytes(scratch.path() / "held.bmp", sheet);
        WriteBytes(scratch.path() / "free.bmp", sheet);
        HeldFile held(scratch.path(), "held.bmp", kind);
        ASSERT_TRUE(held.held());
        const Verdicts done = ExpectDryRunForetellsTheRun(scratch.path(), "*.bmp", "16");
        EXPECT_EQ(done.byFile.at("held.bmp"),
                  FailureLine(CannotOpenMessage("held.bmp"), SystemError::InUse));
    }
    ScratchDirectory scratch;
    for (const auto& entry : fs::directory_iterator(fs::path(KESTROVA_EXAMPLES))) {
        if (entry.path().extension() == ".bmp") {
            fs::copy_file(entry.path(), scratch.path() / entry.path().filename());
            fs::permissions(scratch.path() / entry.path().filename(), fs::perms::all);
        }
    }
    WriteBytes(scratch.path() / "read-only.bmp",
               MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y; }));
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::permissions(scratch.path() / "read-only.bmp",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Verdicts done =
        ExpectDryRunForetellsTheRun(scratch.path(), "*.bmp", "16", RunAs::Unprivileged);
    EXPECT_EQ(done.byFile.at("read-only.bmp"),
              FailureLine(CannotOpenMessage("read-only.bmp"), SystemError::ReadOnly));
}

// Sets or clears the file's attribute flags (FS_APPEND_FL, ...): true when
// the file system took them.
bool SetAttributeFlags(const fs::path& path, int flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return set;
}

// Append-only and immutable sheets refuse the open for writing that their
// mode bits allow, root's too: the dry run says so, as the real run finds.
TEST(DryRun, ForetellsAppendOnlyAndImmutableSheets) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the attribute flags are set as root only";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "Linux's attribute flags: wine opens such a file as Linux refuses it, "
                        "and shows a Windows program no flag to foretell it by";
    }
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 3 + y; });
    for (const char* name : {"append-only.bmp", "immutable.bmp", "plain.bmp"}) {
        WriteBytes(scratch.path() / name, sheet);
    }
    ASSERT_TRUE(SetAttributeFlags(scratch.path() / "append-only.bmp", FS_APPEND_FL));
    ASSERT_TRUE(SetAttributeFlags(scratch.path() / "immutable.bmp", FS_IMMUTABLE_FL));
    const Verdicts done = ExpectDryRunForetellsTheRun(scratch.path(), "*.bmp", "16");
    for (const char* name : {"append-only.bmp", "immutable.bmp"}) {
        EXPECT_EQ(done.byFile.at(name),
                  FailureLine(CannotOpenMessage(name), SystemError::NotPermitted));
        EXPECT_TRUE(SetAttributeFlags(scratch.path() / name, 0));
    }
    EXPECT_EQ(done.byFile.at("plain.bmp"), "");
}

// As a build's check: a pattern that finds nothing (a mistyped name) ends
// with the count and status 1, while a real run's status stays 0; a hard
// link beside its file leaves the status 0.
TEST(DryRun, StopsABuildOnlyForWhatWouldNotBeMirrored) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y * 5; });
    WriteBytes(scratch.path() / "a.bmp", sheet);
    fs::create_hard_link(scratch.path() / "a.bmp", scratch.path() / "b.bmp");
    const ToolRun none = RunTool(scratch.path(), {"-n", "typo*.bmp", "16"});
    EXPECT_TRUE(OutputMatches(none.output, kBanner + FailureLine(NoMatchMessage("typo*.bmp"),
                                                                 SystemError::NoSuchFile) +
                                               DryRunSummaryLine("0", "0")));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(RunTool(scratch.path(), {"typo*.bmp", "16"}).status, 0);
    const ToolRun linked = RunTool(scratch.path(), {"-n", "?.bmp", "16"});
    EXPECT_TRUE(OutputMatches(linked.output, kBanner + ProcessingLine("a.bmp", 16) +
                                                 WouldBeMirroredLine() + ProcessingLine("b.bmp", 16) +
                                                 AlreadyMirroredLine("b.bmp", "a.bmp") +
                                                 DryRunSummaryLine("1", "0")));
    EXPECT_EQ(linked.status, 0);
    EXPECT_TRUE(Snapshot(scratch.path()).at("a.bmp").bytes == sheet);
}

// A full disk: the sheet whose holes it cannot take is foretold refused
// with the disk's own reason, by the same measure, and the plain one
// mirrored.
TEST(DryRun, ForetellsASheetTheDiskHasNoRoomFor) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    const auto disk = SmallFileSystem::Tmpfs(small, "8m");
    ASSERT_TRUE(disk);
    const Bytes plain = MakeSheet({8, 64, 8, false}, [](int x, int y) { return x * 3 + y; });
    WriteBytes(small / "a-plain.bmp", plain);
    const Bytes headers = MakeHeadersOfLargeBitmap(64u << 20, 1088, 4096);
    WriteBytes(small / "b-holes.bmp", headers);
    fs::resize_file(small / "b-holes.bmp", 64u << 20);
    disk->Fill();
    const Verdicts done = ExpectDryRunForetellsTheRun(small, "?-*.bmp", "16");
    EXPECT_EQ(done.byFile.at("b-holes.bmp"),
              FailureLine(kMappingFailedMessage, SystemError::DiskFull));
    EXPECT_EQ(done.byFile.at("a-plain.bmp"), "");
}

// A dry run of a flip or a half turn says what the real run would do in
// its own words, in place and into a copy, changes nothing, and the real
// run then does it.
TEST(DryRun, ForetellsAFlipAndAHalfTurnInTheirOwnWords) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "out");
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 5 + y; });
    WriteBytes(scratch.path() / "a.bmp", sheet);
    const std::string copy = std::string("out") + (ToolIsWindows() ? "\\" : "/") + "a.bmp";
    struct Case {
        Job job;
        bool intoCopy;
        std::string what;
    };
    for (const Case& c : {Case{Job{Transform::FlipTiles, 16, 2}, false, "flipped top to bottom"},
                          Case{Job{Transform::TurnTiles, 16, 4}, true, "turned half around"}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = RunWords(c.job, "a.bmp");
        if (c.intoCopy) {
            words.insert(words.begin(), {"--output", "out"});
        }
        std::vector<std::string> dryWords = words;
        dryWords.insert(dryWords.begin(), "-n");
        const auto before = Snapshot(scratch.path());
        const ToolRun dry = RunTool(scratch.path(), dryWords);
        EXPECT_TRUE(Snapshot(scratch.path()) == before) << "the dry run changed a file";
        EXPECT_TRUE(OutputMatches(
            dry.output, kBanner + ProcessingLineOf("a.bmp", c.job) +
                            (c.intoCopy ? WouldBeTurnedIntoLine(c.what, copy) : WouldBeTurnedLine(c.what)) +
                            DryRunSummaryLine("1", "0")));
        EXPECT_EQ(dry.status, 0);
        const ToolRun real = RunTool(scratch.path(), words);
        EXPECT_EQ(real.status, 0) << real.output;
        const Bytes turned = Snapshot(scratch.path()).at(c.intoCopy ? "out/a.bmp" : "a.bmp").bytes;
        EXPECT_EQ(turned, TransformTilesByPixel(sheet, c.job));
        WriteBytes(scratch.path() / "a.bmp", sheet);
    }
}

// The option comes before exactly two parameters; any other count is
// refused with the usage, which counts the parameters after it.
TEST(DryRun, TakesExactlyTwoParametersAfterTheOption) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y; });
    WriteBytes(scratch.path() / "a.bmp", sheet);
    struct Case {
        std::vector<std::string> parameters;
        int counted;
    };
    for (const Case& c : {
             Case{{"-n"}, 0},
             Case{{"--dry-run", "a.bmp"}, 1},
             Case{{"-n", "a.bmp", "16", "extra"}, 3},
         }) {
        const ToolRun run = RunTool(scratch.path(), c.parameters);
        EXPECT_EQ(run.status, 1) << c.counted;
        EXPECT_NE(run.output.find("Invalid number of parameters : " + std::to_string(c.counted) +
                                  LineEnd()),
                  std::string::npos)
            << run.output;
    }
    EXPECT_EQ(Snapshot(scratch.path()).at("a.bmp").bytes, sheet);
}

}  // namespace
