// What only the Linux build has to answer for: the arguments as the shell
// split them, and files that other programs, ignoring its advisory locks,
// cut short and make longer while it opens them. These run
// against the Linux tool only: under Windows the command line is the user's
// own, and nobody else may open a file the tool holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "e2e/tool_runner.h"

namespace {

// The arguments reach the tool as the shell split them, whatever quotes
// and blanks they hold: each names its own file, and none is split again
// into other names or widths.
TEST(Arguments, ReachTheToolAsTheShellSplitThem) {
    const Bytes sheet = MakeSheet({8, 16, 2, false}, [](int x, int) { return x; });
    for (const char* name : {"x\" 8 z", "\"x", "x\"\t", "a b", "q\"x", "\"\""}) {
        ScratchDirectory scratch;
        for (const char* file : {"x", "x\" 8 z", "\"x", "x\"\t", "a b", "q\"x", "\"\""}) {
            scratch.Write(file, sheet);
        }
        const ToolRun run = RunTool(scratch.path(), {name, "16"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.output, kBanner + ProcessingLine(name, 16)) << name;
        EXPECT_EQ(scratch.Read(name), MirrorTilesByPixel(sheet, 16)) << name;
        EXPECT_EQ(scratch.Read("x"), sheet) << name;
    }
}

// Cuts the file short and makes it long again, over and over, until told to
// stop; it ends with the file at its full length.
class Racer {
public:
    Racer(const std::filesystem::path& path, off_t cut, off_t full)
        : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)), thread_([this, cut, full] {
              while (!stop_.load()) {
                  (void)!ftruncate(fd_, cut);
                  (void)!ftruncate(fd_, full);
              }
          }) {}
    ~Racer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A sheet of 4 rows of 4,096 pixels, then 12 KiB of other data (a colour
// profile, say), which bfSize counts.
constexpr std::size_t kRowsStart = 54 + 1024;
constexpr std::size_t kRowsEnd = kRowsStart + 4 * 4096;

Bytes RacedSheet() {
    Bytes sheet = MakeSheet({8, 4096, 4, false, 40, 12288},
                            [](int x, int y) { return (x * 7 + y) % 256; });
    return sheet;
}

// A line without its CR LF.
std::string Unended(const std::string& line) {
    return line.substr(0, line.size() - 2);
}

// What became of one run: "accepted", the report without its line end, or
// the signal that ended it.
std::string Outcome(const ToolRun& run) {
    const std::string announced = kBanner + ProcessingLine("a.bmp", 16);
    if (run.status > 128) {
        return "ended by " + std::string(strsignal(run.status - 128));
    }
    if (run.status != 0 && run.status != kPartlyMirroredStatus) {
        return "status " + std::to_string(run.status);
    }
    if (run.output.compare(0, announced.size(), announced) != 0) {
        return "output " + run.output;
    }
    std::string report = run.output.substr(announced.size());
    // A refusal's line comes before the run's count; a file partly mirrored
    // ends the run with no count.
    const std::string summary = RunSummaryLine(0, 1);
    if (report.size() >= summary.size() &&
        report.compare(report.size() - summary.size(), summary.size(), summary) == 0) {
        report.resize(report.size() - summary.size());
    }
    return report.empty() ? "accepted" : report.substr(0, report.size() - 2);
}

// A file another program has open is refused as in use where the tool can
// hold a file alone (its own, or any as root), as on Windows, and any
// change waits for the tool (tests/e2e/held_alone_e2e_test.cpp). A user who
// may write another owner's file cannot hold it alone: the tool maps it,
// and these races are run so, as nobody on root's file.
const char* RacesNeedRoot() {
    return "a file held open by another program is refused as in use; the races are run by a "
           "user who may write a file but not hold it alone, which needs root to arrange";
}

void WriteForAnyone(const ScratchDirectory& scratch, const Bytes& bytes) {
    scratch.Write("a.bmp", bytes);
    std::filesystem::permissions(scratch.path() / "a.bmp", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::group_write |
                                                              std::filesystem::perms::others_read |
                                                              std::filesystem::perms::others_write);
}

// Another program cuts off what follows the rows and makes the file long
// again while the tool opens it: the tool sees the file either whole or not
// as its header says, or sees it change, and never dies. The headers stay
// as they were, and the rows are either untouched or wholly mirrored.
// Where the rows are written through the file, not a view, a write would
// make a file cut short long again where a store would fault: the tool
// then measures the file once its rows are written, and a size that moved
// meanwhile is said (the file may be partly mirrored: here its rows are
// whole, or untouched).
TEST(Races, AFileCutShortAndRegrownBehindTheRowsIsMirroredWhollyOrRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << RacesNeedRoot();
    }
    ScratchDirectory scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const Bytes original = RacedSheet();
    const Bytes mirrored = MirrorTilesByPixel(original, 16);
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 150; ++i) {
        WriteForAnyone(scratch, original);
        ToolRun run;
        {
            Racer racer(scratch.path() / "a.bmp", kRowsEnd, static_cast<off_t>(original.size()));
            run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured, RunAs::Unprivileged);
        }
        const std::string outcome = Outcome(run);
        ++outcomes[outcome];
        const std::string movedMeanwhile =
            Unended(PosixFailureLine(PartlyMirroredMessage("a.bmp"), ESTALE));
        ASSERT_TRUE(outcome == "accepted" || outcome == Unended(InvalidFormatLine()) ||
                    outcome == Unended(PosixFailureLine(kMappingFailedMessage, ESTALE)) ||
                    outcome == movedMeanwhile)
            << outcome;
        const Bytes after = scratch.Read("a.bmp");
        ASSERT_EQ(after.size(), original.size());
        const Bytes rows(after.begin() + kRowsStart, after.begin() + kRowsEnd);
        const bool untouched = std::equal(rows.begin(), rows.end(), original.begin() + kRowsStart);
        const bool wholly = std::equal(rows.begin(), rows.end(), mirrored.begin() + kRowsStart);
        if (outcome == movedMeanwhile) {
            ASSERT_TRUE(untouched || wholly);
        } else {
            ASSERT_TRUE(outcome == "accepted" ? wholly : untouched) << outcome;
        }
        ASSERT_TRUE(std::equal(after.begin(), after.begin() + kRowsStart, original.begin()));
    }
    for (const auto& [outcome, count] : outcomes) {
        RecordProperty(outcome, count);
    }
    // A test of a race that never hit has shown nothing.
    EXPECT_LT(outcomes["accepted"], 150) << "the tool never saw the file change";
}

// The same with the cut deep into the rows. A file cut short while it is
// being mirrored (the locks are advisory) is named as perhaps partly
// mirrored and the run stops with its own status (a store through a view
// faults, a read through the file comes up short, or the size it is
// measured at once written has moved); the tool never dies of
// it, and never reads or writes outside the view it mapped.
TEST(Races, AFileCutShortAndRegrownInsideTheRowsNeverTakesTheToolOutsideItsView) {
    // In the sanitizer build the address sanitizer would take SIGBUS for a
    // crash of its own before the tool's handler saw it; left to the tool,
    // it is handled as in the tool as shipped. Stores outside the view are
    // still the sanitizer's to report, as SIGSEGV.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizerOptions != nullptr ? sanitizerOptions : "";
    const EnvironmentSetting sanitizer("ASAN_OPTIONS",
                                       (kept.empty() ? std::string() : kept + ":") + "handle_sigbus=0");
    if (geteuid() != 0) {
        GTEST_SKIP() << RacesNeedRoot();
    }
    ScratchDirectory scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const Bytes original = RacedSheet();
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 150; ++i) {
        WriteForAnyone(scratch, original);
        ToolRun run;
        {
            Racer racer(scratch.path() / "a.bmp", 100, static_cast<off_t>(original.size()));
            run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured, RunAs::Unprivileged);
        }
        const std::string outcome = Outcome(run);
        ++outcomes[outcome];
        ASSERT_TRUE(outcome == "accepted" || outcome == Unended(InvalidFormatLine()) ||
                    outcome == Unended(PosixFailureLine(kMappingFailedMessage, ESTALE)) ||
                    outcome == Unended(PosixFailureLine(kMappingFailedMessage, EIO)) ||
                    outcome == Unended(PosixFailureLine(PartlyMirroredMessage("a.bmp"), EIO)) ||
                    outcome == Unended(PosixFailureLine(PartlyMirroredMessage("a.bmp"), ESTALE)))
            << outcome << run.output;
    }
    for (const auto& [outcome, count] : outcomes) {
        RecordProperty(outcome, count);
    }
    // A test of a race that never hit has shown nothing.
    EXPECT_LT(outcomes["accepted"], 150) << "the tool never saw the file change";
}

// A set-user-ID or set-group-ID program is changed as a write() would
// change it: a user who may not keep those bits (its owner, nobody) loses
// them, root keeps them; the sheet is mirrored either way. A set-group-ID
// bit without group execute (mandatory locking, no program) stays.
TEST(PrivilegeBits, GoAsAWriteWouldTakeThem) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the runs as another user and as root need root";
    }
    struct Case {
        mode_t before;
        RunAs user;
        mode_t after;
    };
    constexpr uid_t kNobody = 65534;
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 7 + y; });
    for (const Case& c : {Case{04755, RunAs::Unprivileged, 0755}, Case{02775, RunAs::Unprivileged, 0775},
                          Case{06775, RunAs::Unprivileged, 0775}, Case{02664, RunAs::Unprivileged, 02664},
                          Case{04755, RunAs::Caller, 04755}, Case{0644, RunAs::Unprivileged, 0644}}) {
        SCOPED_TRACE(std::to_string(c.before) + (c.user == RunAs::Caller ? " as root" : " as nobody"));
        ScratchDirectory scratch;
        scratch.Write("program.bmp", sheet);
        const std::string path = (scratch.path() / "program.bmp").string();
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
        const ToolRun run = RunTool(scratch.path(), {"program.bmp", "16"}, OutputMode::Captured, c.user);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, kBanner + ProcessingLine("program.bmp", 16));
        EXPECT_EQ(scratch.Read("program.bmp"), MirrorTilesByPixel(sheet, 16));
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
    }
}

// A program's file capabilities go with any write of its bytes, by anyone:
// the same whether the rows go through the buffer (a file the tool holds
// alone: root's own) or through a view (root's file in a folder anyone may
// write, mirrored by nobody, who cannot hold it alone).
TEST(PrivilegeBits, FileCapabilitiesGoEitherWay) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "file capabilities are set as root";
    }
    // A version 2 capability set: CAP_NET_RAW permitted.
    const unsigned char capability[20] = {0, 0, 0, 2, 0, 0x20, 0, 0};
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 3 + y; });
    for (const RunAs user : {RunAs::Caller, RunAs::Unprivileged}) {
        SCOPED_TRACE(user == RunAs::Caller ? "through the buffer" : "through a view");
        ScratchDirectory scratch;
        std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
        WriteForAnyone(scratch, sheet);
        const std::string path = (scratch.path() / "a.bmp").string();
        ASSERT_EQ(setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0), 0)
            << std::strerror(errno);
        const ToolRun run = RunTool(scratch.path(), {"a.bmp", "16"}, OutputMode::Captured, user);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(sheet, 16));
        EXPECT_LT(getxattr(path.c_str(), "security.capability", nullptr, 0), 0) << "kept";
    }
}

// Without /proc (a chroot, a container that lacks it) a file found in a
// folder others may change cannot be opened again through its descriptor:
// root opens it by its file handle, the very file found, and mirrors it; a
// user who may not is told why it is not opened, and the file is left as
// it is, never opened by its name (where a FIFO or a device put in its
// place would be opened).
TEST(WithoutProc, AFileInAFolderOthersChangeIsOpenedByItsHandleOrRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace without /proc is made as root only";
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers read their options and look for leaks at exit through /proc, "
                    "and end a run without it with status 1";
#endif
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 5 + y; });
    // A wildcard's folder is held open for reading; a plain name's only as
    // a path, which decodes no handle by itself.
    for (const auto& [asRoot, pattern] : {std::pair<bool, const char*>{true, "*.bmp"},
                                          {true, "a.bmp"}, {false, "*.bmp"}, {false, "a.bmp"}}) {
        SCOPED_TRACE(std::string(asRoot ? "as root, " : "as nobody, ") + pattern);
        ScratchDirectory scratch;
        std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
        scratch.Write("a.bmp", sheet);
        std::filesystem::permissions(scratch.path() / "a.bmp", std::filesystem::perms::all);
        // The tool where nobody can reach it too.
        std::vector<std::string> tool = ToolCommand();
        const std::filesystem::path copy = scratch.path() / "tool" / std::filesystem::path(tool.back()).filename();
        std::filesystem::create_directory(scratch.path() / "tool");
        std::filesystem::copy_file(tool.back(), copy);
        tool.back() = copy.string();
        std::vector<std::string> words = {"unshare", "--mount", "--propagation", "private", "--",
                                          "sh", "-c",
                                          asRoot ? "umount -l /proc && exec \"$@\""
                                                 : "umount -l /proc && exec setpriv --reuid=65534 "
                                                   "--regid=65534 --clear-groups \"$@\"",
                                          "sh"};
        words.insert(words.end(), tool.begin(), tool.end());
        words.push_back(pattern);
        words.push_back("16");
        const Started started = Start(words, scratch.path(), OutputMode::Captured, RunAs::Caller, false);
        const ToolRun run = FinishTool({started.pid, started.output, {}});
        EXPECT_EQ(run.status, 0);
        if (asRoot) {
            EXPECT_EQ(run.output, kBanner + ProcessingLine("a.bmp", 16));
            EXPECT_EQ(scratch.Read("a.bmp"), MirrorTilesByPixel(sheet, 16));
        } else {
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                                      FailureLine(CannotOpenMessage("a.bmp"),
                                                                  SystemError::NoSafeReopen) +
                                                      RunSummaryLine(0, 1)));
            EXPECT_EQ(scratch.Read("a.bmp"), sheet);
        }
    }
}

}  // namespace
