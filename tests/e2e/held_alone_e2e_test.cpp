// Another program that changes a sheet while the tool reads, mirrors and
// writes it: the tool holds the sheet alone from its open to its close, so
// the change waits and lands after the tool's last write, whole. The tool
// is held at each exact moment by strace (for a second after the chosen
// read or write), the other program acts then and is seen waiting, the
// tool goes on, and the sheet must end as the
// mirror with that program's change on top: never its bytes overwritten by
// the mirror of older ones, never a file cut short made long again.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/mirror_reference.h"

namespace {

namespace fs = std::filesystem;

enum class Change { CutShort, CutToNothing, Grown, Written, MappedAndStored, HolePunched, SavedInPlace };

struct ChangeCase {
    const char* name;
    Change change;
};

constexpr ChangeCase kChanges[] = {
    {"cut short", Change::CutShort},
    {"cut to nothing", Change::CutToNothing},
    {"grown", Change::Grown},
    {"written", Change::Written},
    {"mapped and stored into", Change::MappedAndStored},
    {"hole punched", Change::HolePunched},
    {"saved in place by an editor", Change::SavedInPlace},
};

// Where each change acts: a page inside the rows, whatever the sheet.
constexpr off_t kChangedAt = 8192;
constexpr std::size_t kChangedBytes = 4096;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteSheet(const fs::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes EditorsSheet(std::size_t size) {
    return Bytes(size, 0x5A);
}

// The other program's status when its file system refused the change.
constexpr int kNothingChanged = 2;

// What the other program does, in a process of its own; the calls it makes
// wait while the tool holds the file.
void MakeChange(const fs::path& path, Change change, std::size_t size) {
    const std::string page(kChangedBytes, 'W');
    int fd = -1;
    switch (change) {
        case Change::CutShort:
            _exit(truncate(path.c_str(), kChangedAt) == 0 ? 0 : 1);
        case Change::CutToNothing:
            _exit(truncate(path.c_str(), 0) == 0 ? 0 : 1);
        case Change::Grown:
            fd = open(path.c_str(), O_WRONLY | O_APPEND);
            _exit(fd >= 0 && write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size()) ? 0 : 1);
        case Change::Written:
            fd = open(path.c_str(), O_WRONLY);
            _exit(fd >= 0 && pwrite(fd, page.data(), page.size(), kChangedAt) ==
                                 static_cast<ssize_t>(page.size())
                      ? 0
                      : 1);
        case Change::MappedAndStored: {
            fd = open(path.c_str(), O_RDWR);
            void* view = fd >= 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (view == MAP_FAILED) {
                _exit(1);
            }
            std::memcpy(static_cast<char*>(view) + kChangedAt, page.data(), page.size());
            _exit(msync(view, size, MS_SYNC) == 0 ? 0 : 1);
        }
        case Change::HolePunched:
            fd = open(path.c_str(), O_RDWR);
            if (fd < 0) {
                _exit(1);
            }
            if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kChangedAt,
                          static_cast<off_t>(kChangedBytes)) != 0) {
                // A file system that punches no holes (ntfs-3g) changes nothing.
                _exit(errno == EOPNOTSUPP ? kNothingChanged : 1);
            }
            _exit(0);
        case Change::SavedInPlace: {
            fd = open(path.c_str(), O_WRONLY | O_TRUNC);
            const Bytes saved = EditorsSheet(size);
            _exit(fd >= 0 && write(fd, saved.data(), saved.size()) == static_cast<ssize_t>(saved.size())
                      ? 0
                      : 1);
        }
    }
    _exit(1);
}

// The sheet as it must end: the mirror, then the change.
Bytes MirrorThenChange(const Bytes& mirrored, Change change) {
    Bytes expected = mirrored;
    const auto at = static_cast<std::size_t>(kChangedAt);
    switch (change) {
        case Change::CutShort:
            expected.resize(at);
            break;
        case Change::CutToNothing:
            expected.clear();
            break;
        case Change::Grown:
            expected.insert(expected.end(), kChangedBytes, 'W');
            break;
        case Change::Written:
        case Change::MappedAndStored:
            std::fill(expected.begin() + at, expected.begin() + at + kChangedBytes, 'W');
            break;
        case Change::HolePunched:
            std::fill(expected.begin() + at, expected.begin() + at + kChangedBytes, 0);
            break;
        case Change::SavedInPlace:
            expected = EditorsSheet(mirrored.size());
            break;
    }
    return expected;
}

// Waits until strace's log says the tool is held after the chosen call
// (strace holds it there for a second before it goes on).
bool Held(const fs::path& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(log);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find("(DELAYED)") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits until the kernel shows a lease on the file being broken: another
// process asked for the file and is kept waiting.
bool SomeoneWaitsFor(const fs::path& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(file.st_ino) + " ";
    for (int i = 0; i < 2000; ++i) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("BREAKING") != std::string::npos && line.find(inode) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Moment {
    const char* name;
    int rows;        // of 1,024 8-bit pixels: 16 rows fit one read; 2,048 take two bands
    long call;       // the system call the tool is stopped after
    int occurrence;  // the how-manieth of them
};

// A sheet that fits one read is read and written once; one of two bands has
// its headers read, then a band read and written, twice.
constexpr Moment kMoments[] = {
    {"a one-band sheet, between its read and its write", 16, SYS_pread64, 1},
    {"before the first write of two bands", 2048, SYS_pread64, 2},
    {"between two bands", 2048, SYS_pwrite64, 1},
    {"inside the last band, after its read", 2048, SYS_pread64, 3},
};

// Only the calls on the sheet count (-P): the loader reads its libraries
// with the same call.
std::string StraceHolding(const Moment& moment, const fs::path& sheet, const fs::path& log) {
    const char* name = moment.call == SYS_pwrite64 ? "pwrite64" : "pread64";
    return std::string("strace -f -qq -o ") + log.string() + " -P " + sheet.string() + " -e trace=" + name +
           " -e inject=" + name +
           ":delay_exit=1000000:when=" + std::to_string(moment.occurrence) + " " + ToolCommand().back();
}

void EachChangeLandsAfterTheMirror(const fs::path& folder, const fs::path& log, const char* where,
                                   const std::vector<Change>& changes) {
    for (const Moment& moment : kMoments) {
        const EnvironmentSetting traced("KESTROVA_COMMAND", StraceHolding(moment, folder / "a.bmp", log));
        const Bytes original = MakeSheet({8, 1024, moment.rows, false},
                                         [](int x, int y) { return (x * 7 + y * 3) % 256; });
        const Bytes mirrored = MirrorTilesByPixel(original, 16);
        for (const ChangeCase& c : kChanges) {
            if (std::find(changes.begin(), changes.end(), c.change) == changes.end()) {
                continue;
            }
            SCOPED_TRACE(std::string(where) + ", " + moment.name + ", " + c.name);
            const fs::path path = folder / "a.bmp";
            WriteSheet(path, original);
            fs::remove(log);
            const RunningTool tool = StartTool(folder, {"a.bmp", "16"});
            ASSERT_TRUE(Held(log)) << "the tool never reached the moment";
            const pid_t other = fork();
            if (other == 0) {
                MakeChange(path, c.change, original.size());
            }
            EXPECT_TRUE(SomeoneWaitsFor(path)) << "the other program was never kept waiting";
            const ToolRun run = FinishTool(tool);
            int status = 0;
            ASSERT_EQ(waitpid(other, &status, 0), other);
            ASSERT_TRUE(WIFEXITED(status)) << "the other program died";
            const bool changed = WEXITSTATUS(status) == 0;
            EXPECT_TRUE(changed || WEXITSTATUS(status) == kNothingChanged) << "the change failed";
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16)));
            const Bytes after = ReadBytes(path);
            EXPECT_TRUE(after == (changed ? MirrorThenChange(mirrored, c.change) : mirrored))
                << "the change did not land whole after the mirror (" << after.size() << " bytes)";
        }
    }
}

// In the sanitizer build the leak checker cannot run under strace (it
// ends the run with status 1); the address checks still run.
std::string OptionsWithoutLeakCheck() {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string kept = options != nullptr ? options : "";
    return (kept.empty() ? std::string() : kept + ":") + "detect_leaks=0";
}

bool Native() {
    const char* command = std::getenv("KESTROVA_COMMAND");
    return command == nullptr || *command == '\0';
}

// The system's lease break time, set for as long as this lives.
class BreakTime {
public:
    explicit BreakTime(const char* seconds) {
        std::getline(std::ifstream(kFile), before_);
        std::ofstream(kFile) << seconds;
    }
    ~BreakTime() { std::ofstream(kFile) << before_; }
    BreakTime(const BreakTime&) = delete;
    BreakTime& operator=(const BreakTime&) = delete;

private:
    static constexpr const char* kFile = "/proc/sys/fs/lease-break-time";
    std::string before_;
};

// The kernel keeps another program waiting only for lease-break-time, then
// lets it in whatever the holder does: a tool that is still writing then
// lets go first, at half that time, between two writes, and says the sheet
// may be partly mirrored (status 2); the other program's change lands
// whole after the tool's last write.
// (Part of the test above: the break time is the whole system's, and no
// other test of leases may run while it is short.)
void AToolStillWritingWhenTheWaitRunsOutLetsGoAndSaysSo() {
    const BreakTime shortened("2");
    ScratchDirectory scratch;
    const fs::path path = scratch.path() / "a.bmp";
    const Bytes original = MakeSheet({8, 1024, 2048, false}, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    WriteSheet(path, original);
    const fs::path log = scratch.path() / "strace.log";
    // Held after its first band's write, while the other program comes,
    // then for 1.5 s after its second band's read: the tool has known of the
    // waiting program longer than half the break time when that band is due.
    const EnvironmentSetting traced(
        "KESTROVA_COMMAND", "strace -f -qq -o " + log.string() + " -P " + path.string() +
                                " -e trace=pwrite64,pread64 -e inject=pwrite64:delay_exit=1000000:when=1"
                                " -e inject=pread64:delay_exit=1500000:when=3 " +
                                ToolCommand().back());
    const RunningTool tool = StartTool(scratch.path(), {"a.bmp", "16"});
    ASSERT_TRUE(Held(log));
    const pid_t other = fork();
    if (other == 0) {
        MakeChange(path, Change::Written, original.size());
    }
    EXPECT_TRUE(SomeoneWaitsFor(path));
    const ToolRun run = FinishTool(tool);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(run.status, kPartlyMirroredStatus);
    EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16) +
                                              FailureLine(PartlyMirroredMessage("a.bmp"),
                                                          SystemError::InUse)));
    // The first band mirrored, the second as it was, and the change on top.
    const Bytes mirrored = MirrorTilesByPixel(original, 16);
    const std::size_t firstBandEnd = 1078 + 1024 * 1024;
    Bytes expected(mirrored.begin(), mirrored.begin() + static_cast<std::ptrdiff_t>(firstBandEnd));
    expected.insert(expected.end(), original.begin() + static_cast<std::ptrdiff_t>(firstBandEnd), original.end());
    EXPECT_TRUE(ReadBytes(path) == MirrorThenChange(expected, Change::Written));
}

// The sheet as another program's change alone leaves it, the tool having
// left it untouched.
Bytes ChangeAlone(const Bytes& original, Change change) {
    return MirrorThenChange(original, change);
}

// A sheet mirrored into a folder is held alone from its open until its copy
// has its name: another program that changes the sheet meanwhile waits,
// and the copy is the mirror of the sheet as it was read, whole, the change
// landing on the sheet alone. Held after the sheet's read (one band), after
// a band's read (two bands), and once the copy has reached the disk, before
// it takes its name (the one fsync the tool makes).
void EachChangeWaitsForTheCopy(const fs::path& folder, const fs::path& log) {
    struct CopyMoment {
        const char* name;
        int rows;
        const char* call;
        int occurrence;
        bool onTheSheet;  // only the sheet's calls count (-P)
    };
    const CopyMoment moments[] = {
        {"a one-band sheet, between its read and its copy's write", 16, "pread64", 1, true},
        {"after the first band's read", 2048, "pread64", 3, true},
        {"the copy on the disk, before it takes its name", 2048, "fsync", 1, false},
    };
    const Change changes[] = {Change::CutShort, Change::Written, Change::MappedAndStored,
                              Change::SavedInPlace};
    fs::create_directory(folder / "out");
    const fs::path path = folder / "a.bmp";
    for (const CopyMoment& moment : moments) {
        const std::string command =
            std::string("strace -f -qq -o ") + log.string() +
            (moment.onTheSheet ? " -P " + path.string() : std::string()) + " -e trace=" +
            moment.call + " -e inject=" + moment.call +
            ":delay_exit=1000000:when=" + std::to_string(moment.occurrence) + " " +
            ToolCommand().back();
        const EnvironmentSetting traced("KESTROVA_COMMAND", command);
        const Bytes original = MakeSheet({8, 1024, moment.rows, false},
                                         [](int x, int y) { return (x * 5 + y * 3) % 256; });
        for (const Change change : changes) {
            SCOPED_TRACE(std::string(moment.name) + ", change " +
                         std::to_string(static_cast<int>(change)));
            WriteSheet(path, original);
            WriteSheet(folder / "out" / "a.bmp", EditorsSheet(100));
            fs::remove(log);
            const RunningTool tool = StartTool(folder, {"--output", "out", "a.bmp", "16"});
            ASSERT_TRUE(Held(log)) << "the tool never reached the moment";
            const pid_t other = fork();
            if (other == 0) {
                MakeChange(path, change, original.size());
            }
            EXPECT_TRUE(SomeoneWaitsFor(path)) << "the other program was never kept waiting";
            const ToolRun run = FinishTool(tool);
            int status = 0;
            ASSERT_EQ(waitpid(other, &status, 0), other);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change failed";
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine("a.bmp", 16)));
            EXPECT_TRUE(ReadBytes(folder / "out" / "a.bmp") == MirrorTilesByPixel(original, 16))
                << "the copy is not the mirror of the sheet as it was read";
            EXPECT_TRUE(ReadBytes(path) == ChangeAlone(original, change))
                << "the change did not land whole on the sheet alone";
        }
    }
}

// Under wine the rows go through a view of the file, as on Windows, and no
// lease keeps another program out: a Linux program's change lands at once.
// The .exe is held by strace right after wine maps the sheet (before its
// first store) or right after it flushes the sheet (after its last), the
// other program changes the sheet meanwhile, and the sheet must end
// untouched with the change, mirrored whole with the change on top, or
// mirrored whole as the change left it (read after it), or be named as
// perhaps partly mirrored: never the mirror of bytes the change replaced.
void EachChangeUnderWineIsKeptOrNamed(const fs::path& folder, const fs::path& log) {
    struct ViewMoment {
        const char* name;
        const char* call;
        std::vector<Change> changes;
    };
    // After the stores, a change can only land on top; the ways in that
    // differ are tried there.
    const ViewMoment moments[] = {
        {"the view just made, before the first store", "mmap",
         {Change::CutShort, Change::CutToNothing, Change::Grown, Change::Written,
          Change::MappedAndStored, Change::HolePunched, Change::SavedInPlace}},
        {"the stores flushed, before the close", "fsync",
         {Change::CutShort, Change::Written, Change::SavedInPlace}},
    };
    const fs::path path = folder / "a.bmp";
    const std::vector<std::string> wine = ToolCommand();
    std::string command;
    for (const std::string& word : wine) {
        command += " " + word;
    }
    for (const ViewMoment& moment : moments) {
        const EnvironmentSetting traced(
            "KESTROVA_COMMAND", std::string("strace -f -qq -o ") + log.string() + " -P " +
                                    path.string() + " -e trace=" + moment.call + " -e inject=" +
                                    moment.call + ":delay_exit=1000000:when=1" + command);
        const Bytes original =
            MakeSheet({8, 1024, 16, false}, [](int x, int y) { return (x * 7 + y * 3) % 256; });
        const Bytes mirrored = MirrorTilesByPixel(original, 16);
        for (const ChangeCase& c : kChanges) {
            if (std::find(moment.changes.begin(), moment.changes.end(), c.change) ==
                moment.changes.end()) {
                continue;
            }
            SCOPED_TRACE(std::string("under wine, ") + moment.name + ", " + c.name);
            WriteSheet(path, original);
            fs::remove(log);
            const RunningTool tool = StartTool(folder, {"a.bmp", "16"});
            ASSERT_TRUE(Held(log)) << "the tool never reached the moment";
            const pid_t other = fork();
            if (other == 0) {
                MakeChange(path, c.change, original.size());
            }
            int status = 0;
            ASSERT_EQ(waitpid(other, &status, 0), other);
            ASSERT_TRUE(WIFEXITED(status)) << "the other program died";
            const bool changed = WEXITSTATUS(status) == 0;
            EXPECT_TRUE(changed || WEXITSTATUS(status) == kNothingChanged) << "the change failed";
            const ToolRun run = FinishTool(tool);
            const Bytes after = ReadBytes(path);
            const Bytes kept = changed ? MirrorThenChange(mirrored, c.change) : mirrored;
            const Bytes untouched = changed ? ChangeAlone(original, c.change) : original;
            // A change inside the rows that the .exe read: the mirror of the
            // sheet as it left it.
            const bool insideTheRows = c.change == Change::Written ||
                                       c.change == Change::MappedAndStored ||
                                       c.change == Change::HolePunched;
            const Bytes readAfter =
                changed && insideTheRows ? MirrorTilesByPixel(untouched, 16) : kept;
            const bool named = run.status == kPartlyMirroredStatus &&
                               run.output.find("may be partly mirrored") != std::string::npos;
            EXPECT_TRUE((run.status == 0 && (after == kept || after == untouched || after == readAfter)) ||
                        named)
                << "status " << run.status << ", " << after.size() << " bytes:\n"
                << run.output;
            std::cout << "under wine, " << moment.name << ", " << c.name << ": "
                      << (named                ? "named as perhaps partly mirrored"
                          : after == kept      ? "mirrored, the change on top"
                          : after == readAfter ? "mirrored as the change left it"
                          : after == untouched ? "untouched, with the change"
                                               : "neither")
                      << "\n";
            if (after == untouched && after != kept) {
                EXPECT_NE(run.output.find("Done: 0 mirrored, 1 refused"), std::string::npos)
                    << "left untouched, but not said:\n"
                    << run.output;
            }
        }
    }
}

}  // namespace

// The view's way under wine (x86-64; the i686 .exe runs under an emulator,
// whose calls strace sees otherwise).
TEST(HeldAlone, UnderWineAnotherProgramsChangeIsKeptOrTheSheetNamed) {
    if (!ToolIsWindows() || ToolHas32BitAddresses()) {
        GTEST_SKIP() << "the .exe's view is held at wine's calls by strace, under the x86-64 wine";
    }
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed";
    ScratchDirectory scratch;
    const fs::path sheets = scratch.path() / "sheets";
    fs::create_directory(sheets);
    EachChangeUnderWineIsKeptOrNamed(sheets, scratch.path() / "strace.log");
}

TEST(HeldAlone, AnotherProgramsChangeWaitsAndLandsWholeAfterTheMirror) {
    if (!Native()) {
        GTEST_SKIP() << "the tool is held at its system calls by strace, natively";
    }
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed";
    const EnvironmentSetting sanitizer("ASAN_OPTIONS", OptionsWithoutLeakCheck());
    ScratchDirectory scratch;
    const fs::path sheets = scratch.path() / "sheets";
    fs::create_directory(sheets);
    const fs::path log = scratch.path() / "strace.log";
    std::vector<Change> every;
    for (const ChangeCase& c : kChanges) {
        every.push_back(c.change);
    }
    EachChangeLandsAfterTheMirror(sheets, log, "the scratch folder's file system", every);
    if (geteuid() != 0) {
        return;  // tmpfs and FUSE are mounted as root only
    }
    const auto memory = SmallFileSystem::Tmpfs(scratch.path() / "tmpfs", "16m");
    ASSERT_TRUE(memory);
    // Each moment costs a second: the other file systems see the changes
    // that go through each way in (a truncation, a write, a mapping, a save).
    const std::vector<Change> some = {Change::CutShort, Change::Written, Change::MappedAndStored,
                                      Change::SavedInPlace};
    EachChangeLandsAfterTheMirror(memory->at(), log, "tmpfs", some);
    const auto fuse = SmallFileSystem::Ntfs(scratch.path() / "ntfs", 32);
    ASSERT_TRUE(fuse);
    EachChangeLandsAfterTheMirror(fuse->at(), log, "NTFS through FUSE", some);
    AToolStillWritingWhenTheWaitRunsOutLetsGoAndSaysSo();
}

TEST(HeldAlone, ACopysSheetIsHeldUntilItsCopyHasItsName) {
    if (!Native()) {
        GTEST_SKIP() << "the tool is held at its system calls by strace, natively";
    }
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed";
    const EnvironmentSetting sanitizer("ASAN_OPTIONS", OptionsWithoutLeakCheck());
    ScratchDirectory scratch;
    const fs::path sheets = scratch.path() / "sheets";
    fs::create_directory(sheets);
    EachChangeWaitsForTheCopy(sheets, scratch.path() / "strace.log");
}
