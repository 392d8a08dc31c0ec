// A run that is told to stop while it holds a file ends only once that file
// is released, wholly mirrored, and touches no file after it. To know which
// file the tool held when the signal came, the test stops the tool
// (SIGSTOP), looks at what it has mapped, sends the signal and lets it go on.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/tool_runner.h"
#include "support/mirror_reference.h"

namespace {

constexpr int kTileWidth = 16;
constexpr std::size_t kPixelStart = 1088;
constexpr std::size_t kBlockBytes = 4096;
const std::string kBig = "a.bmp";    // hundreds of MiB: long enough to be caught mapped
const std::string kSmall = "b.bmp";  // a match that a stopped run must not reach

// A block of pixel bytes, repeated through each file. No 16-byte run in it
// reads the same backwards, so a mirrored block never passes for an untouched one.
Bytes PatternBlock() {
    Bytes block(kBlockBytes);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i / 16 * 3 + i % 16 * 7);
    }
    return block;
}

Bytes MirroredBlock() {
    Bytes block = PatternBlock();
    MirrorByBytePairs(block, 0, block.size(), kTileWidth, false);
    return block;
}

Bytes Header(std::size_t size) {
    return MakeHeadersOfLargeBitmap(size, kPixelStart, kBlockBytes);
}

void WriteSheet(const std::filesystem::path& path, std::size_t blocks) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const Bytes header = Header(kPixelStart + blocks * kBlockBytes);
    const Bytes block = PatternBlock();
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (std::size_t i = 0; i < blocks; ++i) {
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    ASSERT_TRUE(file.good()) << path;
}

enum class SheetState { Untouched, Mirrored, Damaged };

const char* Describe(SheetState state) {
    switch (state) {
        case SheetState::Untouched:
            return "untouched";
        case SheetState::Mirrored:
            return "mirrored";
        case SheetState::Damaged:
            return "damaged";
    }
    return "?";
}

SheetState StateOf(const std::filesystem::path& path, std::size_t blocks) {
    std::ifstream file(path, std::ios::binary);
    Bytes header(kPixelStart);
    file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    if (!file || header != Header(kPixelStart + blocks * kBlockBytes)) {
        return SheetState::Damaged;
    }
    const Bytes untouched = PatternBlock();
    const Bytes mirrored = MirroredBlock();
    std::size_t untouchedBlocks = 0;
    std::size_t mirroredBlocks = 0;
    Bytes block(kBlockBytes);
    for (std::size_t i = 0; i < blocks; ++i) {
        file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        untouchedBlocks += file && block == untouched;
        mirroredBlocks += file && block == mirrored;
    }
    if (file.peek() != std::ifstream::traits_type::eof()) {
        return SheetState::Damaged;
    }
    if (untouchedBlocks == blocks) {
        return SheetState::Untouched;
    }
    return mirroredBlocks == blocks ? SheetState::Mirrored : SheetState::Damaged;
}

// The first address at which the process has the file mapped for writing,
// from the kernel's list of its mappings, or 0: a file is held once it is
// mapped so (its checks read it through a read-only view first). Told by
// the file's device and inode, not its name: a tool run in another mount
// namespace (a chroot) has it mapped under a path of its own.
std::uintptr_t MappedAddress(pid_t pid, const std::filesystem::path& path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) {
        return 0;
    }
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", major(file.st_dev), minor(file.st_dev));
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, mappedDevice;
        unsigned long long inode = 0;
        if (fields >> range >> permissions >> offset >> mappedDevice >> inode &&
            mappedDevice == device && inode == file.st_ino && permissions.size() > 1 &&
            permissions[1] == 'w') {
            return static_cast<std::uintptr_t>(std::stoull(range, nullptr, 16));
        }
    }
    return 0;
}

// Whether the process has the file open for writing: the rows of a sheet
// that is not mapped are read and written through the descriptor the tool
// opened it with for reading and writing (its checks read it through a
// read-only one first). Told by device and inode, as above.
bool OpenForWriting(pid_t pid, const std::filesystem::path& path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) {
        return false;
    }
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
        struct stat open;
        if (stat(entry.path().c_str(), &open) != 0 || open.st_dev != file.st_dev ||
            open.st_ino != file.st_ino) {
            continue;
        }
        std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("flags:", 0) == 0 &&
                (std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE) == O_RDWR) {
                return true;
            }
        }
    }
    return false;
}

// Whether the tool holds the file to mirror it: mapped for writing, or open
// for writing where its rows are not mapped.
bool HoldsForWriting(pid_t pid, const std::filesystem::path& path) {
    return MappedAddress(pid, path) != 0 || OpenForWriting(pid, path);
}

enum class Stopped { Acted, Ended, Failed };

// Stops the tool every millisecond or so until ready() holds while it is
// stopped, then does act() before letting it go on: the test knows exactly
// what the tool was doing when it acted. Ended when the run ended first.
Stopped ActWhileStopped(pid_t pid, const std::function<bool()>& ready,
                        const std::function<void()>& act) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int status = 0;
        if (kill(pid, SIGSTOP) != 0 || waitpid(pid, &status, WUNTRACED) != pid) {
            ADD_FAILURE() << "the run could not be stopped: " << std::strerror(errno);
            return Stopped::Failed;
        }
        if (!WIFSTOPPED(status)) {
            return Stopped::Ended;
        }
        const bool acting = ready();
        if (acting) {
            act();
        }
        kill(pid, SIGCONT);
        if (acting) {
            return Stopped::Acted;
        }
    }
    ADD_FAILURE() << "the run never came to the point the test waited for";
    return Stopped::Failed;
}

// Sends the signal once the tool is seen holding the file. False if the
// run ended first.
bool SignalWhileHeld(pid_t pid, const std::filesystem::path& path, int signal) {
    const Stopped stopped = ActWhileStopped(
        pid, [&] { return HoldsForWriting(pid, path); }, [&] { kill(pid, signal); });
    if (stopped == Stopped::Ended) {
        ADD_FAILURE() << "the run ended before " << path << " was seen held";
    }
    return stopped == Stopped::Acted;
}

// The status a run ends with when the signal ends it. Windows sees SIGINT as
// Ctrl-C, and its programs end with STATUS_CONTROL_C_EXIT, of which a POSIX
// parent sees the low byte.
int InterruptedStatus(int signal) {
    return ToolIsWindows() ? 0xC000013A & 0xFF : 128 + signal;
}

std::vector<int> EndingSignals() {
    if (ToolIsWindows()) {
        return {SIGINT};
    }
    // Ctrl-C, kill, a closed terminal, Ctrl-\, and one of the signals no
    // terminal sends, which end a run all the same.
    return {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGSYS, SIGTRAP};
}

TEST(Interrupts, ARunStoppedWhileItHoldsAFileEndsWithThatFileWhollyMirrored) {
    if (!RunsSurviveBeingStopped()) {
        GTEST_SKIP() << "the tool's start does not always survive being stopped and continued here";
    }
    const std::size_t bigBlocks = (256u << 20) / kBlockBytes;
    const std::size_t smallBlocks = 16;
    for (const int signal : EndingSignals()) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDirectory scratch;
        WriteSheet(scratch.path() / kBig, bigBlocks);
        WriteSheet(scratch.path() / kSmall, smallBlocks);

        const RunningTool tool = StartTool(scratch.path(), {"*.bmp", std::to_string(kTileWidth)});
        const bool signalled = SignalWhileHeld(tool.pid, scratch.path() / kBig, signal);
        if (!signalled) {
            kill(tool.pid, SIGKILL);
        }
        const ToolRun run = FinishTool(tool);
        if (!signalled) {
            continue;
        }
        EXPECT_EQ(run.status, InterruptedStatus(signal));

        // The held file was the last one announced; no message follows it.
        // The small file, if it came first, was mirrored before the signal.
        const bool smallFirst = run.output.find("'" + kSmall + "'") != std::string::npos;
        const std::string announced = smallFirst ? ProcessingLine(kSmall, kTileWidth) : "";
        EXPECT_TRUE(OutputMatches(run.output, kBanner + announced + ProcessingLine(kBig, kTileWidth)));
        EXPECT_STREQ(Describe(StateOf(scratch.path() / kBig, bigBlocks)), "mirrored");
        EXPECT_STREQ(Describe(StateOf(scratch.path() / kSmall, smallBlocks)),
                     smallFirst ? "mirrored" : "untouched");
    }
}

// Output to a file, whose lines the tool gathers and writes many at a time,
// loses none of them to the signal that ends the run: what was announced is
// in the file, and nothing after the held file.
TEST(Interrupts, ARunWritingToAFileEndsWithEveryLineWritten) {
    if (!RunsSurviveBeingStopped()) {
        GTEST_SKIP() << "the tool's start does not always survive being stopped and continued here";
    }
    const std::size_t bigBlocks = (256u << 20) / kBlockBytes;
    const std::size_t smallBlocks = 16;
    ScratchDirectory scratch;
    WriteSheet(scratch.path() / kBig, bigBlocks);
    WriteSheet(scratch.path() / kSmall, smallBlocks);
    const RunningTool tool =
        StartTool(scratch.path(), {"*.bmp", std::to_string(kTileWidth)}, OutputMode::File);
    const bool signalled = SignalWhileHeld(tool.pid, scratch.path() / kBig, SIGINT);
    if (!signalled) {
        kill(tool.pid, SIGKILL);
    }
    const ToolRun run = FinishTool(tool);
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.status, InterruptedStatus(SIGINT));
    const bool smallFirst = run.output.find("'" + kSmall + "'") != std::string::npos;
    const std::string announced = smallFirst ? ProcessingLine(kSmall, kTileWidth) : "";
    EXPECT_TRUE(OutputMatches(run.output, kBanner + announced + ProcessingLine(kBig, kTileWidth)));
    EXPECT_STREQ(Describe(StateOf(scratch.path() / kBig, bigBlocks)), "mirrored");
    EXPECT_STREQ(Describe(StateOf(scratch.path() / kSmall, smallBlocks)),
                 smallFirst ? "mirrored" : "untouched");
}

// The signals a fault raises, sent by another process while the tool holds
// a file, and SIGIO, whose handler the tool needs for its leases: they are
// no fault of the tool's, so the file is finished first, then the run ends
// as the signal ends it. A SIGBUS queued with an address
// inside the view must not pass for a failed store either.
TEST(Interrupts, FaultSignalsSentFromOutsideWaitUntilTheFileIsWhole) {
    if (ToolIsWindows()) {
        GTEST_SKIP() << "Windows has no signals to send";
    }
    if (ToolCommand().front().find("qemu-") != std::string::npos) {
        // Seen outside the tests too: stopped, sent SIGILL, continued, the
        // emulator dies of a SIGSEGV of its own before the tool runs on.
        GTEST_SKIP() << "qemu-user dies of a SIGSEGV of its own when a fault signal is sent to it";
    }
    struct Sender {
        const char* how;
        int signal;
    };
    const Sender senders[] = {{"kill", SIGBUS},     {"kill", SIGSEGV}, {"kill", SIGILL},
                              {"kill", SIGFPE},     {"sigqueue", SIGBUS},
                              {"sigqueue", SIGSEGV}, {"tgkill", SIGBUS},
                              // The tool handles SIGIO too, for its leases.
                              {"kill", SIGIO}};
    const std::size_t bigBlocks = (256u << 20) / kBlockBytes;
    for (const Sender& sender : senders) {
        SCOPED_TRACE(std::string(sender.how) + " " + strsignal(sender.signal));
        ScratchDirectory scratch;
        WriteSheet(scratch.path() / kBig, bigBlocks);
        WriteSheet(scratch.path() / kSmall, 16);
        const auto big = scratch.path() / kBig;
        const RunningTool tool = StartTool(scratch.path(), {"*.bmp", std::to_string(kTileWidth)});
        const Stopped stopped = ActWhileStopped(
            tool.pid, [&] { return HoldsForWriting(tool.pid, big); },
            [&] {
                if (std::string(sender.how) == "kill") {
                    kill(tool.pid, sender.signal);
                } else if (std::string(sender.how) == "tgkill") {
                    syscall(SYS_tgkill, tool.pid, tool.pid, sender.signal);
                } else {
                    // As a fault would say it: an address inside the view,
                    // where the file is mapped.
                    siginfo_t info{};
                    info.si_signo = sender.signal;
                    info.si_code = SI_QUEUE;
                    const std::uintptr_t view = MappedAddress(tool.pid, big);
                    info.si_addr = reinterpret_cast<void*>((view != 0 ? view : 0x10000) + 8192);
                    syscall(SYS_rt_sigqueueinfo, tool.pid, sender.signal, &info);
                }
            });
        if (stopped != Stopped::Acted) {
            kill(tool.pid, SIGKILL);
        }
        const ToolRun run = FinishTool(tool);
        ASSERT_EQ(stopped, Stopped::Acted) << "the run ended before it was seen holding " << kBig;
        EXPECT_EQ(run.status, 128 + sender.signal);
        EXPECT_TRUE(OutputMatches(run.output, kBanner + ProcessingLine(kBig, kTileWidth)));
        EXPECT_STREQ(Describe(StateOf(big, bigBlocks)), "mirrored");
        EXPECT_STREQ(Describe(StateOf(scratch.path() / kSmall, 16)), "untouched");
    }
}

// Whether the first row of the file has been mirrored, read from the file.
bool FirstRowMirrored(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(kPixelStart));
    Bytes block(kBlockBytes);
    file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    return file && block == MirroredBlock();
}

// Cuts the file short inside its rows once the tool's stores have begun on
// it. False if the run ended first.
bool CutShortWhileMirrored(pid_t pid, const std::filesystem::path& path, std::size_t keptBytes) {
    return ActWhileStopped(
               pid, [&] { return FirstRowMirrored(path); },
               [&] { std::filesystem::resize_file(path, keptBytes); }) == Stopped::Acted;
}

// Another program cuts the file short while the tool stores to it (on
// Windows, as a share that drops or a drive pulled out would): the tool does
// not die of the fault. It names the file as perhaps partly mirrored, touches
// no further file and ends with its own status.
TEST(StoresThatFail, AFileCutShortWhileItIsMirroredIsNamedAndTheRunStops) {
    if (!FailedPagesReachTheTool()) {
        GTEST_SKIP() << "a failed page reaches the tool as no fault it can tell here";
    }
    const std::size_t bigBlocks = (256u << 20) / kBlockBytes;
    const std::size_t smallBlocks = 16;
    const std::size_t keptBytes = kPixelStart + bigBlocks / 2 * kBlockBytes;
    // The Linux tool holds a file of its own alone, and a truncation waits
    // for it (held_alone_e2e_test.cpp); a user who may write another's file
    // cannot hold it alone, and that is where a file is cut short under it.
    const bool linux = !ToolIsWindows();
    if (linux && geteuid() != 0) {
        GTEST_SKIP() << "a file the tool cannot hold alone is arranged as root only";
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScratchDirectory scratch;
        WriteSheet(scratch.path() / kBig, bigBlocks);
        WriteSheet(scratch.path() / kSmall, smallBlocks);
        if (linux) {
            namespace fs = std::filesystem;
            fs::permissions(scratch.path(), fs::perms::all);
            for (const std::string& name : {kBig, kSmall}) {
                fs::permissions(scratch.path() / name, fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::group_write |
                                                           fs::perms::others_read | fs::perms::others_write);
            }
        }
        const RunningTool tool = StartTool(scratch.path(), {"*.bmp", std::to_string(kTileWidth)},
                                           OutputMode::Captured, linux ? RunAs::Unprivileged : RunAs::Caller);
        const bool cut = CutShortWhileMirrored(tool.pid, scratch.path() / kBig, keptBytes);
        const ToolRun run = FinishTool(tool);
        if (!cut) {
            continue;  // the whole file was mirrored before it was seen: too fast to catch
        }
        EXPECT_EQ(run.status, kPartlyMirroredStatus);
        const bool smallFirst = run.output.find("'" + kSmall + "'") != std::string::npos;
        const std::string before = smallFirst ? ProcessingLine(kSmall, kTileWidth) : "";
        EXPECT_TRUE(OutputMatches(run.output, kBanner + before + ProcessingLine(kBig, kTileWidth) +
                                                  PartlyMirroredMessage(kBig) + kAnyText + LineEnd()));
        EXPECT_EQ(std::filesystem::file_size(scratch.path() / kBig), keptBytes);
        EXPECT_STREQ(Describe(StateOf(scratch.path() / kSmall, smallBlocks)),
                     smallFirst ? "mirrored" : "untouched");
        return;
    }
    ADD_FAILURE() << "the stores were never caught under way";
}

}  // namespace

namespace {

// Bytes waiting in the pipe, unread.
int Unread(int fd) {
    int bytes = 0;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Whether the process has ended (it is not reaped).
bool HasEnded(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits until the tool's output pipe is full, and so the tool stalled on
// its next line. False if the run ended first or never filled it.
bool WaitForStalledOutput(const RunningTool& tool) {
    const int capacity = fcntl(tool.output, F_GETPIPE_SZ);
    for (int tries = 0; tries < 3000; ++tries) {
        // Full up to less than a line: the next line does not fit.
        const int unread = Unread(tool.output);
        if (unread >= capacity - 1024) {
            // Long enough for the tool to be inside its next write.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (Unread(tool.output) == unread) {
                return true;
            }
        }
        if (HasEnded(tool.pid)) {
            ADD_FAILURE() << "the run ended with " << unread << " bytes unread";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether the process has ended within the time given (it is not reaped).
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (HasEnded(pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Output that nobody reads (a pager left open, a paused terminal) holds no
// signal: the run, stalled on a refused file's line, ends at once when told
// to, and every file is whole or untouched. The sheets among the refused
// files are mirrored exactly or not at all.
TEST(Interrupts, ARunWhoseOutputStallsEndsAtOnceWhenTold) {
    if (ToolIsWindows()) {
        GTEST_SKIP() << "under wine, a SIGINT sent while the tool's write to a full pipe waits "
                        "never reaches it as Ctrl-C: the run goes on to its end";
    }
    const std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
    const SheetShape shape{8, 32, 4, false};
    const Bytes sheet = MakeSheet(shape, [](int x, int y) { return (x * 7 + y) & 0xFF; });
    const Bytes refused = MakeRawBitmap(8, 8, 0);  // no palette: an invalid header
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDirectory scratch;
        std::vector<std::string> sheets;
        for (int i = 0; i < 2000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.bmp", i);
            const bool isSheet = i % 50 == 0;
            scratch.Write(name, isSheet ? sheet : refused);
            if (isSheet) {
                sheets.push_back(name);
            }
        }
        const RunningTool tool = StartTool(scratch.path(), {"*.bmp", std::to_string(kTileWidth)});
        const bool stalled = WaitForStalledOutput(tool);
        EXPECT_TRUE(stalled) << "the run never filled its output";
        if (stalled) {
            kill(tool.pid, signal);
            EXPECT_TRUE(EndsWithin(tool.pid, std::chrono::seconds(10)))
                << "the run went on, held by output nobody reads";
        }
        const ToolRun run = FinishTool(tool);
        if (!stalled) {
            continue;
        }
        EXPECT_EQ(run.status, InterruptedStatus(signal));
        const Bytes mirrored = MirrorTilesByPixel(sheet, kTileWidth);
        for (const std::string& name : sheets) {
            const Bytes now = scratch.Read(name);
            EXPECT_TRUE(now == sheet || now == mirrored) << name << " is neither whole nor untouched";
        }
    }
}
