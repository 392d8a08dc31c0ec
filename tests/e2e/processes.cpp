#include "e2e/processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/tool_settings.h"
#include "support/scratch_directory.h"

namespace {

// Runs as nobody from here on; true when that worked or was not needed.
bool DropPrivileges(RunAs user) {
    constexpr uid_t kNobody = 65534;
    if (user == RunAs::Caller || geteuid() != 0) {
        return true;
    }
    // wine keeps a prefix per user, and refuses one that is not its own.
    const char* prefix = std::getenv("KESTROVA_UNPRIVILEGED_WINEPREFIX");
    if (ToolIsWindows() && prefix != nullptr) {
        setenv("WINEPREFIX", prefix, 1);
        setenv("HOME", prefix, 1);
    }
    // A runner that must start as root (one that makes namespaces) is told
    // whom to run the tool as, and drops to nobody itself.
    if (const char* variable = std::getenv("KESTROVA_RUNNER_USER_VARIABLE")) {
        return setenv(variable, std::to_string(kNobody).c_str(), 1) == 0;
    }
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// In the child, before exec: standard output to where the mode says.
bool DirectOutput(OutputMode mode, int pipeEnd) {
    switch (mode) {
        case OutputMode::Closed:
            close(1);
            return true;
        case OutputMode::LimitedFile: {
            const int file = open(kLimitedOutputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit{kLimitedOutputBytes, kLimitedOutputBytes};
            if (file < 0 || dup2(file, 1) != 1 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return false;
            }
            close(file);
            // Started as a shell would start it: SIGXFSZ at its default.
            signal(SIGXFSZ, SIG_DFL);
            return true;
        }
        case OutputMode::File: {
            const int file = open(kLimitedOutputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, 1) != 1) {
                return false;
            }
            close(file);
            return true;
        }
        case OutputMode::Captured:
        case OutputMode::ClosedPipe:
            return dup2(pipeEnd, 1) == 1;
    }
    return false;
}

// The command that starts the tool as the user. Nobody may not be able to
// reach the build (a clone in a directory only its owner may enter, as
// mktemp -d makes them): runs as nobody start a copy of the program, in a
// directory anybody may enter, removed when the tests end.
std::vector<std::string> ToolCommandFor(RunAs user) {
    std::vector<std::string> words = ToolCommand();
    if (user == RunAs::Caller || geteuid() != 0) {
        return words;
    }
    namespace fs = std::filesystem;
    static const ScratchDirectory reachable;
    const fs::path copy = reachable.path() / fs::path(words.back()).filename();
    std::error_code failed;
    fs::permissions(reachable.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    failed);
    if (!fs::exists(copy)) {
        fs::copy_file(words.back(), copy, failed);
    }
    if (failed) {
        ADD_FAILURE() << "could not copy " << words.back() << " for nobody: " << failed.message();
    }
    words.back() = copy.string();
    return words;
}

}  // namespace

Started Start(std::vector<std::string> words, const std::filesystem::path& directory,
              OutputMode mode, RunAs user, bool feedInput) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int outputEnds[2];
    int inputEnds[2] = {-1, -1};
    if (pipe(outputEnds) != 0 || (feedInput && pipe(inputEnds) != 0)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    if (mode != OutputMode::Captured) {
        close(outputEnds[0]);  // nobody will ever read what it writes
        outputEnds[0] = -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (feedInput) {
            dup2(inputEnds[0], 0);
        }
        if (!DropPrivileges(user)) {
            _exit(125);
        }
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        if (!DirectOutput(mode, outputEnds[1])) {
            _exit(124);
        }
        // Only the standard streams stay open in the child.
        for (const int fd : {outputEnds[0], outputEnds[1], inputEnds[0], inputEnds[1]}) {
            if (fd > 2) {
                close(fd);
            }
        }
        // Started as a shell would start it: SIGPIPE at its default.
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outputEnds[1]);
    if (feedInput) {
        close(inputEnds[0]);
    }
    return {child, inputEnds[1], outputEnds[0]};
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

int Wait(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& parameters,
                OutputMode mode, RunAs user) {
    return FinishTool(StartTool(directory, parameters, mode, user));
}

RunningTool StartTool(const std::filesystem::path& directory,
                      const std::vector<std::string>& parameters, OutputMode mode, RunAs user) {
    std::vector<std::string> words = ToolCommandFor(user);
    words.insert(words.end(), parameters.begin(), parameters.end());
    const Started tool = Start(words, directory, mode, user, false);
    if (tool.pid <= 0) {
        ADD_FAILURE() << "could not start " << words.front();
    }
    RunningTool running{tool.pid, tool.output, {}};
    if (mode == OutputMode::File) {
        running.outputFile = directory / kLimitedOutputFile;
    }
    return running;
}

ToolRun FinishTool(const RunningTool& tool) {
    if (tool.pid <= 0) {
        return {"", -1};
    }
    std::string output;
    if (tool.output >= 0) {
        output = ReadAll(tool.output);
        close(tool.output);
    }
    const int status = Wait(tool.pid);
    if (!tool.outputFile.empty()) {
        const int file = open(tool.outputFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (file >= 0) {
            output = ReadAll(file);
            close(file);
        }
        std::filesystem::remove(tool.outputFile);
    }
    return {output, status};
}
