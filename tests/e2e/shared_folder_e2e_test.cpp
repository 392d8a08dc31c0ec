// Only the files a user named are written, each at most once, in a folder
// that other users can write: root runs the tool while another user
// (nobody) plants links, swaps the folder or swaps a device or a FIFO in.
// Every file outside the named folder keeps its bytes and its times.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "e2e/file_events.h"
#include "e2e/tool_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

bool RunningAsRoot() {
    return geteuid() == 0;
}

// Runs the shell command as nobody (when the tests run as root), in dir,
// and waits for it; true when it succeeded.
bool AsAnotherUser(const std::string& command, const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 ||
            (geteuid() == 0 &&
             (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))) {
            _exit(126);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct FileState {
    Bytes bytes;
    timespec modified;
    timespec changed;
};

Bytes ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

FileState StateOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return {ReadFile(path), status.st_mtim, status.st_ctim};
}

testing::AssertionResult Unchanged(const fs::path& path, const FileState& before) {
    const FileState after = StateOf(path);
    if (after.bytes != before.bytes) {
        return testing::AssertionFailure() << path << ": bytes changed";
    }
    if (after.modified.tv_sec != before.modified.tv_sec ||
        after.modified.tv_nsec != before.modified.tv_nsec ||
        after.changed.tv_sec != before.changed.tv_sec ||
        after.changed.tv_nsec != before.changed.tv_nsec) {
        return testing::AssertionFailure() << path << ": times changed";
    }
    return testing::AssertionSuccess();
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Sheet(int seed) {
    return MakeSheet({8, 64, 4, false}, [seed](int x, int y) { return (x * 5 + y * 3 + seed) % 256; });
}

// A folder others may write (an upload folder) beside one of root's own
// that nobody else may enter, which holds root's private sheets.
struct SharedFolders {
    ScratchDirectory scratch;
    fs::path up = scratch.path() / "up";
    fs::path secrets = scratch.path() / "private";

    SharedFolders() {
        fs::create_directory(up);
        fs::create_directory(secrets);
        fs::permissions(up, fs::perms::all);
        fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_exec |
                                            fs::perms::others_exec);
        fs::permissions(secrets, fs::perms::owner_all);
    }
};

// A link, found by a wildcard or typed whole, is never followed: neither to
// root's private sheet nor to the sheet beside it, which is mirrored once.
TEST(SharedFolders, ALinkIsNeverFollowedFoundOrTyped) {
    struct Case {
        const char* pattern;
        std::vector<std::string> lines;  // after the banner
    };
    std::vector<Case> cases = {
        {"up/*.bmp",
         {ProcessingLine("up/a.bmp", 16), ProcessingLine("up/beside.bmp", 16),
          LinkRefusedLine("up/beside.bmp"), ProcessingLine("up/evil.bmp", 16),
          LinkRefusedLine("up/evil.bmp"), ProcessingLine("up/gone.bmp", 16),
          LinkRefusedLine("up/gone.bmp")}},
        {"up/evil.bmp", {ProcessingLine("up/evil.bmp", 16), LinkRefusedLine("up/evil.bmp")}},
        // A link to nothing is there all the same: it is named for what it is.
        {"up/gone.bmp", {ProcessingLine("up/gone.bmp", 16), LinkRefusedLine("up/gone.bmp")}},
    };
    if (ToolIsWindows()) {
        // wine lists no link to nothing, and a Windows program sees none.
        cases.pop_back();
        cases[0].lines.resize(cases[0].lines.size() - 2);
    }
    // Each run ends with its count: every link refused (a progress line and
    // its report), the sheet mirrored (its progress line alone).
    for (Case& c : cases) {
        const int refused = static_cast<int>(c.lines.size()) / 2;
        const int mirrored = static_cast<int>(c.lines.size()) - 2 * refused;
        c.lines.push_back(RunSummaryLine(mirrored, refused));
    }
    for (const Case& c : cases) {
        SharedFolders folders;
        const Bytes sheet = Sheet(1);
        WriteBytes(folders.up / "a.bmp", sheet);
        WriteBytes(folders.secrets / "secret.bmp", Sheet(2));
        ASSERT_TRUE(AsAnotherUser("ln -s ../private/secret.bmp evil.bmp && ln -s a.bmp beside.bmp "
                                  "&& ln -s ../private/none.bmp gone.bmp",
                                  folders.up));
        const FileState secret = StateOf(folders.secrets / "secret.bmp");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        const ToolRun run = RunTool(folders.scratch.path(), {c.pattern, "16"});
        std::string expected = kBanner;
        for (const std::string& line : c.lines) {
            expected += line;
        }
        EXPECT_EQ(run.status, 0) << c.pattern;
        EXPECT_TRUE(OutputMatches(run.output, expected)) << c.pattern;
        EXPECT_TRUE(Unchanged(folders.secrets / "secret.bmp", secret)) << c.pattern;
        EXPECT_FALSE(fs::exists(folders.secrets / "none.bmp")) << c.pattern;
        const bool matched = std::string(c.pattern) == "up/*.bmp";
        EXPECT_EQ(ReadFile(folders.up / "a.bmp"), matched ? MirrorTilesByPixel(sheet, 16) : sheet)
            << c.pattern;
    }
}

// One file under two names (hard links) is mirrored under the first and
// left as it is under the second, with a line that says so.
TEST(SharedFolders, AFileUnderTwoNamesIsMirroredOnce) {
    ScratchDirectory scratch;
    const Bytes sheet = Sheet(3);
    const Bytes other = Sheet(4);
    WriteBytes(scratch.path() / "h1.bmp", sheet);
    fs::create_hard_link(scratch.path() / "h1.bmp", scratch.path() / "h2.bmp");
    WriteBytes(scratch.path() / "h3.bmp", other);

    const ToolRun run = RunTool(scratch.path(), {"h?.bmp", "16"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("h1.bmp", 16) +
                                              ProcessingLine("h2.bmp", 16) +
                                              AlreadyMirroredLine("h2.bmp", "h1.bmp") +
                                              ProcessingLine("h3.bmp", 16)));
    EXPECT_EQ(ReadFile(scratch.path() / "h2.bmp"), MirrorTilesByPixel(sheet, 16));
    EXPECT_EQ(ReadFile(scratch.path() / "h3.bmp"), MirrorTilesByPixel(other, 16));
}

// Another user, started ahead and waiting, who renames a folder away and
// puts a link in its place when told to, or a folder of its own holding a
// decoy b.bmp: no time is lost starting a process when the moment comes.
class FolderSwapper {
public:
    FolderSwapper(const fs::path& folder, const fs::path& renamed, const fs::path& linkTarget,
                  const Bytes* decoy = nullptr) {
        int order[2];
        int answer[2];
        if (pipe(order) != 0 || pipe(answer) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(order[1]);
            close(answer[0]);
            char go = 0;
            const bool dropped = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                                 setuid(kNobody) == 0;
            bool done = read(order[0], &go, 1) == 1 && dropped &&
                        rename(folder.c_str(), renamed.c_str()) == 0;
            if (done && decoy == nullptr) {
                done = symlink(linkTarget.c_str(), folder.c_str()) == 0;
            } else if (done) {
                done = mkdir(folder.c_str(), 0755) == 0;
                const fs::path sheet = folder / "b.bmp";
                const int fd = open(sheet.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                done = done && fd >= 0 &&
                       write(fd, decoy->data(), decoy->size()) == static_cast<ssize_t>(decoy->size());
                if (fd >= 0) {
                    close(fd);
                }
            }
            const char result = done ? 'y' : 'n';
            _exit(write(answer[1], &result, 1) == 1 ? 0 : 1);
        }
        close(order[0]);
        close(answer[1]);
        order_ = order[1];
        answer_ = answer[0];
    }
    ~FolderSwapper() {
        close(order_);
        close(answer_);
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;

    // True once the folder is swapped.
    bool Swap() {
        char result = 0;
        return write(order_, "g", 1) == 1 && read(answer_, &result, 1) == 1 && result == 'y';
    }

private:
    pid_t pid_ = -1;
    int order_ = -1;
    int answer_ = -1;
};

// While the tool holds the first sheet of a folder, the other user renames
// the folder away and puts a link to root's private folder in its place.
// The rest of the matches are found in the folder the run started in.
TEST(SharedFolders, AFolderSwappedMidBatchSendsNoStoreElsewhere) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "another user can be had as root only";
    }
    SharedFolders folders;
    const fs::path sub = folders.up / "sub";
    const fs::path art = folders.secrets / "art";
    fs::create_directory(sub);
    fs::create_directory(art);
    ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
    // Large enough that the swap is done long before the tool is through it,
    // however long the test takes to stop it on a busy machine (32 MiB was
    // once mirrored, and b.bmp reached, before the stop landed).
    const Bytes large = MakeSheet({8, 4096, 16384, false}, [](int x, int y) { return (x + y) % 256; });
    const Bytes small = Sheet(5);
    const Bytes privateSheet = Sheet(6);
    WriteBytes(sub / "a.bmp", large);
    WriteBytes(sub / "b.bmp", small);
    WriteBytes(art / "b.bmp", privateSheet);
    const FileState privateBefore = StateOf(art / "b.bmp");

    FolderSwapper swapper(sub, folders.up / "sub.old", "../private/art");
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    ASSERT_GE(inotify_add_watch(notify, sub.c_str(), IN_OPEN), 0);
    const RunningTool tool = StartTool(folders.scratch.path(), {"up/sub/*.bmp", "16"});
    const bool opened = WaitForEvent(notify, "a.bmp", IN_OPEN, 60000);
    // The Linux tool is stopped while the folder is swapped, so that the
    // swap surely comes while it holds a.bmp, however busy the machine.
    // (Under wine the process started is not always the one that runs the
    // tool; there the large sheet gives the time.)
    const bool stopped = !ToolIsWindows() && opened && kill(tool.pid, SIGSTOP) == 0;
    const bool swapped = opened && swapper.Swap();
    if (stopped) {
        kill(tool.pid, SIGCONT);
    }
    // b.bmp still as it was once the swap is done: the race hit.
    const bool beforeB = ReadFile(folders.up / "sub.old" / "b.bmp") == small;
    const ToolRun run = FinishTool(tool);
    close(notify);

    ASSERT_TRUE(opened) << "the tool never opened a.bmp";
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(beforeB) << "the swap came after the tool had reached b.bmp: nothing was shown";
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Unchanged(art / "b.bmp", privateBefore));
    if (!ToolIsWindows()) {
        // Found and opened in the folder held, wherever it went.
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("up/sub/a.bmp", 16) +
                                                  ProcessingLine("up/sub/b.bmp", 16)));
        EXPECT_EQ(ReadFile(folders.up / "sub.old" / "b.bmp"), MirrorTilesByPixel(small, 16));
        return;
    }
    // Windows opens the folder held by its path, which nobody can rename
    // while it is held; wine lets a Linux process do it all the same, and
    // the path then leads elsewhere: refused, as no longer the folder held.
    EXPECT_TRUE(OutputMatches(run.output.substr(std::min(run.output.find(ProcessingLine("up/sub/b.bmp", 16)),
                                                         run.output.size())),
                              ProcessingLine("up/sub/b.bmp", 16) +
                                  FailureLine(CannotOpenMessage("up/sub/b.bmp"), SystemError::Replaced) +
                                  "Done: " + kAnyText + " refused" + LineEnd()))
        << run.output;
    EXPECT_EQ(ReadFile(folders.up / "sub.old" / "b.bmp"), small);
}

// The same with a folder of another user's put in its place, holding a
// decoy b.bmp: the decoy is never written. The Linux tool goes on in the
// folder held; the Windows one refuses the rest (wine reports the held
// folder by the name it had, which now names the decoy's).
TEST(SharedFolders, AFolderPutInThePlaceOfOneRenamedMidBatchIsNeverWritten) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "another user can be had as root only";
    }
    SharedFolders folders;
    const fs::path sub = folders.up / "sub";
    fs::create_directory(sub);
    ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
    const Bytes large = MakeSheet({8, 4096, 16384, false}, [](int x, int y) { return (x + y) % 256; });
    const Bytes small = Sheet(5);
    const Bytes decoy = Sheet(8);
    WriteBytes(sub / "a.bmp", large);
    WriteBytes(sub / "b.bmp", small);

    FolderSwapper swapper(sub, folders.up / "sub.old", "", &decoy);
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    ASSERT_GE(inotify_add_watch(notify, sub.c_str(), IN_OPEN), 0);
    const RunningTool tool = StartTool(folders.scratch.path(), {"up/sub/*.bmp", "16"});
    const bool opened = WaitForEvent(notify, "a.bmp", IN_OPEN, 60000);
    const bool stopped = !ToolIsWindows() && opened && kill(tool.pid, SIGSTOP) == 0;
    const bool swapped = opened && swapper.Swap();
    if (stopped) {
        kill(tool.pid, SIGCONT);
    }
    const bool beforeB = ReadFile(folders.up / "sub.old" / "b.bmp") == small;
    const ToolRun run = FinishTool(tool);
    close(notify);

    ASSERT_TRUE(opened) << "the tool never opened a.bmp";
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(beforeB) << "the swap came after the tool had reached b.bmp: nothing was shown";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(sub / "b.bmp"), decoy) << "the decoy was written";
    if (!ToolIsWindows()) {
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("up/sub/a.bmp", 16) +
                                                  ProcessingLine("up/sub/b.bmp", 16)));
        EXPECT_EQ(ReadFile(folders.up / "sub.old" / "b.bmp"), MirrorTilesByPixel(small, 16));
        return;
    }
    EXPECT_TRUE(OutputMatches(run.output.substr(std::min(run.output.find(ProcessingLine("up/sub/b.bmp", 16)),
                                                         run.output.size())),
                              ProcessingLine("up/sub/b.bmp", 16) +
                                  FailureLine(CannotOpenMessage("up/sub/b.bmp"), SystemError::Replaced) +
                                  "Done: " + kAnyText + " refused" + LineEnd()))
        << run.output;
    EXPECT_EQ(ReadFile(folders.up / "sub.old" / "b.bmp"), small);
}

// How often wine's own open of the name, as the .exe makes it (for its
// attributes, stopping at a reparse point), held the other file while the
// handle's name was the entry's: a moment no check of the .exe can see.
long WineFollowedUnseen(const fs::path& directory, const std::string& name,
                        const std::string& other, int opens) {
    std::vector<std::string> words = CommandWords("KESTROVA_PROBE", nullptr);
    words.insert(words.end(), {"followed", name, other, std::to_string(opens)});
    const Started probe = Start(words, directory, OutputMode::Captured, RunAs::Caller, false);
    const std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
    const int status = probe.pid > 0 ? Wait(probe.pid) : -1;
    EXPECT_EQ(status, 0) << text;
    return std::strtol(text.c_str(), nullptr, 10);
}

// A sheet and a link to root's private sheet swapped with each other over
// and over while the tool runs on the sheet's name: whatever it finds, it
// writes only the sheet it looked at. Under wine that cannot be had: wine
// opens every file by its Linux path, following a link, and names a handle
// by where the path led a moment later, so a link swapped in for the open
// and out again by then is seen by no Windows call. The test shows wine's
// own window with the probe, and counts the runs in which the .exe, for all
// its fresh looks at the name, wrote through it.
TEST(SharedFolders, ALinkSwappedInIsNeverWrittenThrough) {
    SharedFolders folders;
    const Bytes secret = Sheet(9);
    WriteBytes(folders.secrets / "secret.bmp", secret);
    const FileState secretBefore = StateOf(folders.secrets / "secret.bmp");
    WriteBytes(folders.up / "x.bmp", Sheet(7));
    const fs::path link = folders.up / "other";
    fs::create_symlink("../private/secret.bmp", link);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string target = (folders.up / "x.bmp").string();
        while (!stop.load()) {
            renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        }
    });
    long wineWindow = 0;
    if (ToolIsWindows()) {
        wineWindow = WineFollowedUnseen(folders.scratch.path(), "up/x.bmp", "private/secret.bmp", 2000);
    }
    std::map<std::string, int> outcomes;
    // KESTROVA_LINK_RACE_RUNS sets the count, to measure the rate under wine.
    const char* asked = std::getenv("KESTROVA_LINK_RACE_RUNS");
    // The 32-bit wine runs under an emulator, a few seconds a run: fewer.
    const int runs = asked != nullptr        ? std::atoi(asked)
                     : ToolHas32BitAddresses() && ToolIsWindows() ? 12
                     : ToolIsWindows()                             ? 40
                                                                   : 200;
    for (int i = 0; i < runs; ++i) {
        const ToolRun run = RunTool(folders.scratch.path(), {"up/x.bmp", "16"});
        // What follows the line that announces the sheet.
        const std::size_t announced = run.output.find(" with tile width 16...");
        const std::size_t lineEnd =
            announced == std::string::npos ? announced : run.output.find('\n', announced);
        const std::string rest =
            lineEnd == std::string::npos ? run.output : run.output.substr(lineEnd + 1);
        std::string outcome =
            run.status != 0 ? "status " + std::to_string(run.status)
            : rest.empty()  ? "mirrored"
            : OutputMatches(rest, LinkRefusedLine("up/x.bmp") + RunSummaryLine(0, 1)) ||
                    OutputMatches(rest, FailureLine(CannotOpenMessage("up/x.bmp"),
                                                    SystemError::Replaced) +
                                            RunSummaryLine(0, 1)) ||
                    OutputMatches(rest, FailureLine(CannotOpenMessage("up/x.bmp"),
                                                    SystemError::NoSuchFile) +
                                            RunSummaryLine(0, 1))
                ? "refused"
                : rest;
        if (ToolIsWindows() && ReadFile(folders.secrets / "secret.bmp") != secret) {
            outcome = "written through wine's window";
            WriteBytes(folders.secrets / "secret.bmp", secret);
        }
        ++outcomes[outcome];
    }
    stop = true;
    swapper.join();
    for (const auto& [outcome, count] : outcomes) {
        RecordProperty(outcome, count);
    }
    std::string seen;
    for (const auto& [outcome, count] : outcomes) {
        seen += "\n" + std::to_string(count) + " x " + outcome;
    }
    if (ToolIsWindows()) {
        RecordProperty("wine's window in 2000 opens", static_cast<int>(wineWindow));
        std::cout << "wine's open held root's sheet named as the entry in " << wineWindow
                  << " of 2000 opens; the .exe wrote through it in "
                  << outcomes["written through wine's window"] << " of " << runs << " runs\n";
        EXPECT_GT(wineWindow, 0) << "wine no longer shows a followed link as the entry: the .exe "
                                    "may now hold root's sheet safe, and this test should say so";
        EXPECT_EQ(outcomes["refused"] + outcomes["mirrored"] +
                      outcomes["written through wine's window"],
                  runs)
            << seen;
        return;
    }
    EXPECT_GT(outcomes["mirrored"], 0) << "the tool never found the sheet:" << seen;
    EXPECT_TRUE(Unchanged(folders.secrets / "secret.bmp", secretBefore));
    EXPECT_EQ(outcomes["refused"] + outcomes["mirrored"], runs) << seen;
}

// A FIFO and a device among the matches, in a folder only root may change
// and in one anyone may: each is refused for what it is and never opened
// (no open of either is seen), and the sheet beside them is mirrored.
TEST(SharedFolders, ADeviceOrAFifoAmongTheMatchesIsRefusedUnopened) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "a device node can be made as root only";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "wine opens the Linux file behind every Windows open, one for attributes "
                        "only too, so wine itself opens a node; Windows folders hold neither";
    }
    for (const bool shared : {false, true}) {
        SharedFolders folders;
        const fs::path folder = shared ? folders.up : folders.secrets;
        const std::string shown = shared ? "up/" : "private/";
        ASSERT_EQ(mknod((folder / "a-device.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0)
            << std::strerror(errno);
        ASSERT_EQ(mkfifo((folder / "b-fifo.bmp").c_str(), 0666), 0) << std::strerror(errno);
        const Bytes sheet = Sheet(8);
        WriteBytes(folder / "c.bmp", sheet);
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(notify, 0);
        ASSERT_GE(inotify_add_watch(notify, (folder / "a-device.bmp").c_str(), IN_OPEN), 0);
        ASSERT_GE(inotify_add_watch(notify, (folder / "b-fifo.bmp").c_str(), IN_OPEN), 0);

        const ToolRun run = RunTool(folders.scratch.path(), {shown + "*.bmp", "16"});
        alignas(inotify_event) char buffer[4096];
        const ssize_t events = read(notify, buffer, sizeof buffer);
        close(notify);
        EXPECT_EQ(run.status, 0) << shown;
        EXPECT_TRUE(OutputMatches(
            run.output,
            kBanner + ProcessingLine(shown + "a-device.bmp", 16) +
                FailureLine(CannotOpenMessage(shown + "a-device.bmp"), SystemError::NotRegular) +
                ProcessingLine(shown + "b-fifo.bmp", 16) +
                FailureLine(CannotOpenMessage(shown + "b-fifo.bmp"), SystemError::NotRegular) +
                ProcessingLine(shown + "c.bmp", 16) + RunSummaryLine(1, 2)))
            << shown;
        EXPECT_LE(events, 0) << "the tool opened a node in " << shown;
        EXPECT_EQ(ReadFile(folder / "c.bmp"), MirrorTilesByPixel(sheet, 16)) << shown;
    }
}

// A FIFO or a device swapped in for a sheet, over and over, while the tool
// runs on it: the tool refuses it when it finds it and never opens it (no
// open of the node is ever seen), and the race shows that it found both.
TEST(SharedFolders, ADeviceOrAFifoSwappedInIsNeverOpened) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "a device node can be made as root only";
    }
    if (ToolIsWindows()) {
        GTEST_SKIP() << "wine opens the Linux file behind every Windows open, one for attributes "
                        "only too, so wine itself opens a node put in place; Windows folders "
                        "hold neither";
    }
    for (const bool device : {true, false}) {
        const char* kind = device ? "device" : "FIFO";
        SharedFolders folders;
        const fs::path node = folders.up / "other";
        ASSERT_EQ(device ? mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3))
                         : mkfifo(node.c_str(), 0666),
                  0)
            << kind << ": " << std::strerror(errno);
        WriteBytes(folders.up / "x.bmp", Sheet(7));
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(notify, 0);
        ASSERT_GE(inotify_add_watch(notify, node.c_str(), IN_OPEN), 0);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            const std::string target = (folders.up / "x.bmp").string();
            while (!stop.load()) {
                renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, node.c_str(), RENAME_EXCHANGE);
            }
        });
        std::map<std::string, int> outcomes;
        const std::string refusal =
            FailureLine(CannotOpenMessage("up/x.bmp"), SystemError::NotRegular) +
            RunSummaryLine(0, 1);
        for (int i = 0; i < 300; ++i) {
            const ToolRun run = RunTool(folders.scratch.path(), {"up/x.bmp", "16"});
            const std::string announced = kBanner + ProcessingLine("up/x.bmp", 16);
            const std::string rest = run.output.substr(std::min(announced.size(), run.output.size()));
            ++outcomes[run.status != 0 ? "status " + std::to_string(run.status)
                       : rest.empty()  ? "mirrored"
                       : OutputMatches(rest, refusal) ? "refused"
                                                      : rest];
        }
        stop = true;
        swapper.join();
        alignas(inotify_event) char buffer[4096];
        const ssize_t events = read(notify, buffer, sizeof buffer);
        close(notify);
        for (const auto& [outcome, count] : outcomes) {
            RecordProperty(std::string(kind) + " " + outcome, count);
        }
        EXPECT_LE(events, 0) << "the tool opened the " << kind;
        EXPECT_GT(outcomes["refused"], 0) << "the tool never found the " << kind;
        EXPECT_GT(outcomes["mirrored"], 0) << "the tool never found the sheet beside the " << kind;
        EXPECT_EQ(outcomes["refused"] + outcomes["mirrored"], 300) << kind;
    }
}

}  // namespace
