// A run in a console of its own. Windows gives a program started from
// Explorer such a console, which closes with it: the Windows build then
// waits for Enter after its lines. Wine gives a program started from a
// terminal a console of its own too, so the wait shows under wine with the
// tool's output and input on a terminal (a pseudo-terminal here). A Linux
// terminal outlives the programs run in it: the Linux build never waits.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/tool_runner.h"
#include "runtime/messages.h"

namespace {

struct TerminalRun {
    pid_t pid = -1;
    int terminal = -1;  // the pseudo-terminal's controlling side
};

TerminalRun StartOnTerminal(const std::filesystem::path& directory,
                            const std::vector<std::string>& parameters) {
    std::vector<std::string> words = ToolCommand();
    words.insert(words.end(), parameters.begin(), parameters.end());
    TerminalRun run;
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 80;
    run.pid = forkpty(&run.terminal, nullptr, nullptr, &size);
    if (run.pid == 0) {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (chdir(directory.c_str()) == 0) {
            execvp(argv[0], argv.data());
        }
        _exit(127);
    }
    return run;
}

// What the terminal shows until text appears in it, or the time runs out.
std::string ReadUntil(int terminal, const std::string& text, std::chrono::seconds limit) {
    std::string shown;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the run ended and the terminal closed
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return shown;
}

bool Alive(pid_t pid) {
    siginfo_t info = {};
    return !(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == pid);
}

TEST(ConsoleWindow, AConsoleOfItsOwnWaitsForEnterOnlyOnWindows) {
    ScratchDirectory scratch;
    const TerminalRun run = StartOnTerminal(scratch.path(), {});
    ASSERT_GT(run.pid, 0);
    std::string shown = ReadUntil(run.terminal, "Version 1.0", std::chrono::seconds(30));
    if (ToolIsWindows()) {
        // Without the wait the run would be over well within this time.
        // (Wine's console may show the last lines only once a key comes.)
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_TRUE(Alive(run.pid)) << "the window closed before Enter";
        ASSERT_EQ(write(run.terminal, "\r", 1), 1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Alive(run.pid) && std::chrono::steady_clock::now() < until) {
        shown += ReadUntil(run.terminal, "\x01", std::chrono::seconds(1));
    }
    const bool ended = !Alive(run.pid);
    EXPECT_TRUE(ended) << "the run did not end after Enter";
    if (!ended) {
        kill(run.pid, SIGKILL);
    }
    EXPECT_EQ(Wait(run.pid), 1);
    shown += ReadUntil(run.terminal, "\x01", std::chrono::seconds(1));
    close(run.terminal);
    // The usage says how to run the tool where its lines stay, and the
    // window waited for them to be read.
    const bool waits = ToolIsWindows();
    // The terminal ends each line its own way.
    const std::string pressEnter(texts::kPressEnterLine, sizeof texts::kPressEnterLine - 2);
    EXPECT_EQ(shown.find("This is a command-line tool: open cmd") != std::string::npos, waits)
        << shown;
    EXPECT_EQ(shown.find(pressEnter) != std::string::npos, waits) << shown;
}

}  // namespace
