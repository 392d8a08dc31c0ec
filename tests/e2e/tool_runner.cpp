#include <gtest/gtest.h>

#include "e2e/tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Stands for any text on one line; never printed by the tool.
constexpr char kAnyText = '\x1F';

std::vector<std::string> ToolCommand() {
    std::vector<std::string> words;
    const char* command = std::getenv("KESTROVA_COMMAND");
    if (command == nullptr || *command == '\0') {
        words.push_back(KESTROVA_BINARY);
        return words;
    }
    std::istringstream stream(command);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

bool AnySystemText() {
    const char* setting = std::getenv("KESTROVA_SYSTEM_TEXTS");
    return setting != nullptr && std::strcmp(setting, "any") == 0;
}

bool MatchFrom(const std::string& output, std::size_t at, const std::string& expected,
               std::size_t from) {
    for (; from < expected.size(); ++from, ++at) {
        if (expected[from] == kAnyText) {
            // One or more characters of one line, as few as let the rest match.
            for (std::size_t end = at + 1; end <= output.size(); ++end) {
                const char last = output[end - 1];
                if (last == '\r' || last == '\n') {
                    break;
                }
                if (MatchFrom(output, end, expected, from + 1)) {
                    return true;
                }
            }
            return false;
        }
        if (at >= output.size() || output[at] != expected[from]) {
            return false;
        }
    }
    return at == output.size();
}

}  // namespace

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& parameters,
                OutputMode mode, RunAs user) {
    std::vector<std::string> words = ToolCommand();
    words.insert(words.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {"", -1};
    }
    if (mode != OutputMode::Captured) {
        close(pipeEnds[0]);  // nobody will ever read what the tool writes
    }
    const pid_t child = fork();
    if (child == 0) {
        if (mode == OutputMode::Captured) {
            close(pipeEnds[0]);
        }
        if (mode == OutputMode::Closed) {
            close(1);
        } else {
            dup2(pipeEnds[1], 1);
        }
        close(pipeEnds[1]);
        constexpr uid_t kNobody = 65534;
        if (user == RunAs::Unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(125);
        }
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        // The tool is started as a shell would start it: SIGPIPE at its default.
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    if (mode == OutputMode::Captured) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            output.append(chunk, static_cast<std::size_t>(got));
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {output, code};
}

std::string SystemText(int code) {
    return AnySystemText() ? std::string(1, kAnyText) : std::string(std::strerror(code));
}

std::string ProgramNameShown() {
    return AnySystemText() ? std::string(1, kAnyText) : ToolCommand().front();
}

testing::AssertionResult OutputMatches(const std::string& output, const std::string& expected) {
    if (MatchFrom(output, 0, expected, 0)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "output:\n"
                                       << testing::PrintToString(output) << "\nexpected:\n"
                                       << testing::PrintToString(expected);
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

Bytes ScratchDirectory::Read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
