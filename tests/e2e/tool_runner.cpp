#include <gtest/gtest.h>

#include "e2e/tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Stands for any text on one line; never printed by the tool.
constexpr char kAnyText = '\x1F';

bool Setting(const char* name, const char* value) {
    const char* setting = std::getenv(name);
    return setting != nullptr && std::strcmp(setting, value) == 0;
}

bool AnySystemText() {
    return Setting("KESTROVA_SYSTEM_TEXTS", "any");
}

std::vector<std::string> Words(const char* variable, const char* fallback) {
    std::vector<std::string> words;
    const char* command = std::getenv(variable);
    if (command == nullptr || *command == '\0') {
        if (fallback != nullptr) {
            words.push_back(fallback);
        }
        return words;
    }
    std::istringstream stream(command);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> ToolCommand() {
    return Words("KESTROVA_COMMAND", KESTROVA_BINARY);
}

// A process started by the tests, with the ends of its pipes that we hold.
struct Started {
    pid_t pid = -1;
    int input = -1;   // its standard input, when we feed it
    int output = -1;  // its standard output, when we read it
};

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
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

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
        if (mode == OutputMode::Closed) {
            close(1);
        } else {
            dup2(outputEnds[1], 1);
        }
        if (feedInput) {
            dup2(inputEnds[0], 0);
        }
        // Only the standard streams stay open in the child.
        for (const int fd : {outputEnds[0], outputEnds[1], inputEnds[0], inputEnds[1]}) {
            if (fd > 2) {
                close(fd);
            }
        }
        if (!DropPrivileges(user)) {
            _exit(125);
        }
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        if (mode == OutputMode::LimitedFile) {
            const int file = open(kLimitedOutputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit limit{kLimitedOutputBytes, kLimitedOutputBytes};
            if (file < 0 || dup2(file, 1) != 1 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(124);
            }
            close(file);
            // Started as a shell would start it: SIGXFSZ at its default.
            signal(SIGXFSZ, SIG_DFL);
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

// The codes the tool's system gives for each kind of failure.
int PosixCode(SystemError error) {
    switch (error) {
        case SystemError::NoSuchFile:
        case SystemError::NoSuchDirectory:
            return ENOENT;
        case SystemError::IsDirectory:
            return EISDIR;
        case SystemError::EmptyFile:
            return EINVAL;
        case SystemError::InUse:
            return EWOULDBLOCK;
        case SystemError::ReadOnly:
            return EACCES;
        case SystemError::TooLarge:
            return EFBIG;
        case SystemError::NoAddressSpace:
            return ENOMEM;
    }
    return 0;
}

int WindowsCode(SystemError error) {
    switch (error) {
        case SystemError::NoSuchFile:
            return 2;  // ERROR_FILE_NOT_FOUND
        case SystemError::NoSuchDirectory:
            return 3;  // ERROR_PATH_NOT_FOUND
        case SystemError::IsDirectory:
        case SystemError::ReadOnly:
            return 5;  // ERROR_ACCESS_DENIED
        case SystemError::EmptyFile:
            return 1006;  // ERROR_FILE_INVALID
        case SystemError::InUse:
            return 32;  // ERROR_SHARING_VIOLATION
        case SystemError::TooLarge:
            return 223;  // ERROR_FILE_TOO_LARGE
        case SystemError::NoAddressSpace:
            return 8;  // ERROR_NOT_ENOUGH_MEMORY
    }
    return 0;
}

// Windows' own text for a code, as FormatMessageA writes it there; asked of
// the probe once per code.
std::string WindowsText(int code) {
    static std::map<int, std::string> known;
    const auto found = known.find(code);
    if (found != known.end()) {
        return found->second;
    }
    std::vector<std::string> words = Words("KESTROVA_PROBE", nullptr);
    if (words.empty()) {
        ADD_FAILURE() << "KESTROVA_PROBE must name the Windows test probe "
                         "(or set KESTROVA_SYSTEM_TEXTS=any)";
        return "";
    }
    words.push_back("text");
    words.push_back(std::to_string(code));
    const Started probe = Start(words, std::filesystem::temp_directory_path(),
                                OutputMode::Captured, RunAs::Caller, false);
    std::string text = probe.output >= 0 ? ReadAll(probe.output) : "";
    if (probe.output >= 0) {
        close(probe.output);
    }
    const int status = probe.pid > 0 ? Wait(probe.pid) : -1;
    // Status 1 is the probe's word for "the system has no text for it".
    if (status != 0 && status != 1) {
        ADD_FAILURE() << "the probe failed with status " << status;
    }
    known[code] = text;
    return text;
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

bool Matches(const std::string& output, const std::string& expected) {
    return MatchFrom(output, 0, expected, 0);
}

// What comes before the first file, then each file's lines.
std::vector<std::string> SplitAtFiles(const std::string& text) {
    static const std::string kFileStart = "Processing '";
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t next = text.find(kFileStart, start + (pieces.empty() ? 0 : 1));
        pieces.push_back(text.substr(start, next - start));
        if (next == std::string::npos) {
            return pieces;
        }
        start = next;
    }
}

// The same pieces, the files' in any order.
bool MatchesInAnyOrder(const std::string& output, const std::string& expected) {
    const std::vector<std::string> got = SplitAtFiles(output);
    const std::vector<std::string> wanted = SplitAtFiles(expected);
    if (got.size() != wanted.size() || !Matches(got[0], wanted[0])) {
        return false;
    }
    std::vector<bool> used(got.size(), false);
    for (std::size_t w = 1; w < wanted.size(); ++w) {
        bool found = false;
        for (std::size_t g = 1; g < got.size() && !found; ++g) {
            if (!used[g] && Matches(got[g], wanted[w])) {
                used[g] = found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool TakeLock(int fd, HoldKind kind) {
    if (kind == HoldKind::Flock) {
        return flock(fd, LOCK_EX) == 0;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

}  // namespace

bool ToolHas32BitAddresses() {
    return Setting("KESTROVA_ADDRESS_BITS", "32");
}

bool ToolIsWindows() {
    return Setting("KESTROVA_SYSTEM", "windows");
}

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& parameters,
                OutputMode mode, RunAs user) {
    return FinishTool(StartTool(directory, parameters, mode, user));
}

RunningTool StartTool(const std::filesystem::path& directory,
                      const std::vector<std::string>& parameters, OutputMode mode, RunAs user) {
    std::vector<std::string> words = ToolCommand();
    words.insert(words.end(), parameters.begin(), parameters.end());
    const Started tool = Start(words, directory, mode, user, false);
    if (tool.pid <= 0) {
        ADD_FAILURE() << "could not start " << words.front();
    }
    return {tool.pid, tool.output};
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
    return {output, Wait(tool.pid)};
}

std::string FailureLine(const std::string& message, SystemError error) {
    if (AnySystemText()) {
        return message + kAnyText + "\r\n";
    }
    if (!ToolIsWindows()) {
        // Our layer's texts are the C library's, with the CR LF that the
        // report then drops.
        return message + std::strerror(PosixCode(error)) + "\r\n";
    }
    // The report drops the last two characters: the CR LF of the system's
    // text, or the ": " of the message when the system has no text.
    std::string line = message + WindowsText(WindowsCode(error));
    line.resize(line.size() >= 2 ? line.size() - 2 : 0);
    return line + "\r\n";
}

std::string ProgramNameShown() {
    if (AnySystemText()) {
        return std::string(1, kAnyText);
    }
    if (ToolIsWindows()) {
        // The system writes the program's path its own way; its name ends it.
        return kAnyText + std::filesystem::path(ToolCommand().back()).filename().string();
    }
    // The program is the command's last word; words before it start it
    // (an emulator), and it sees its own path as its name.
    return ToolCommand().back();
}

testing::AssertionResult OutputMatches(const std::string& output, const std::string& expected) {
    // Our POSIX layer yields matches sorted; Windows in whatever order its
    // file system keeps them.
    const bool matched =
        ToolIsWindows() ? MatchesInAnyOrder(output, expected) : Matches(output, expected);
    if (matched) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "output:\n"
                                       << testing::PrintToString(output) << "\nexpected:\n"
                                       << testing::PrintToString(expected);
}

std::vector<HoldKind> HoldKinds() {
    if (ToolIsWindows()) {
        return {HoldKind::NoSharing};
    }
    return {HoldKind::Flock, HoldKind::RecordLock};
}

HeldFile::HeldFile(const std::filesystem::path& directory, const std::string& name, HoldKind kind) {
    Started holder;
    if (kind == HoldKind::NoSharing) {
        std::vector<std::string> words = Words("KESTROVA_PROBE", nullptr);
        if (words.empty()) {
            ADD_FAILURE() << "KESTROVA_PROBE must name the Windows test probe";
            return;
        }
        words.push_back("hold");
        words.push_back(name);
        holder = Start(words, directory, OutputMode::Captured, RunAs::Caller, true);
    } else {
        // A process of our own that takes the lock, says so, and waits.
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        holder.pid = fork();
        if (holder.pid == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open((directory / name).c_str(), O_RDWR);
            const char ok = fd >= 0 && TakeLock(fd, kind) ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char ignored;
            (void)!read(release[0], &ignored, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        holder.input = release[1];
        holder.output = ready[0];
    }
    holder_ = holder.pid;
    release_ = holder.input;
    char answer = 'n';
    held_ = holder.output >= 0 && read(holder.output, &answer, 1) == 1 && answer == 'y';
    if (holder.output >= 0) {
        close(holder.output);
    }
}

HeldFile::~HeldFile() {
    if (release_ >= 0) {
        close(release_);
    }
    if (holder_ > 0) {
        Wait(holder_);
    }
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
