// No test leaves a process behind that holds its output.
//
// ctest reads a test's output until every writer of the pipe has closed it,
// not until the test's own process ends. A process a test starts that
// outlives it with the test's standard output or error open (a wineserver
// started by the tool's first wine process, wine's services.exe, a file
// system daemon) keeps ctest waiting, idle, for as long as it lives:
// minutes, for a wineserver told to stay. Each end-to-end test runs in a
// process of its own, so the check runs once at the end of every test: it
// waits a while for such processes to end by themselves, then fails the
// test, names them, and ends them so that the rest of the suite goes on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Long enough for what ends by itself (a wineserver with no clients lingers
// 3 seconds); far shorter than what a held pipe costs. The check's own test
// shortens it (KESTROVA_LEFTOVER_GRACE_SECONDS).
std::chrono::seconds Grace() {
    const char* seconds = std::getenv("KESTROVA_LEFTOVER_GRACE_SECONDS");
    return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 30);
}

struct PipeIdentity {
    dev_t device;
    ino_t inode;
    bool operator<(const PipeIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The pipes behind this process's standard output and error (none when they
// are terminals or files, as when a test is run by hand).
std::set<PipeIdentity> OutputPipes() {
    std::set<PipeIdentity> pipes;
    for (const int fd : {1, 2}) {
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
            pipes.insert({status.st_dev, status.st_ino});
        }
    }
    return pipes;
}

// True when the descriptor is open for writing (its flags in fdinfo).
bool OpenForWriting(const std::string& process, const std::string& fd) {
    std::ifstream info("/proc/" + process + "/fdinfo/" + fd);
    std::string key;
    while (info >> key) {
        if (key == "flags:") {
            std::string octal;
            info >> octal;
            return (std::stoul(octal, nullptr, 8) & 3) != 0;  // O_WRONLY or O_RDWR
        }
    }
    return false;
}

std::string CommandLine(const std::string& process) {
    std::ifstream file("/proc/" + process + "/cmdline", std::ios::binary);
    std::string words((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char& c : words) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return words;
}

// Every other process that can still write into one of the pipes.
std::vector<pid_t> Holders(const std::set<PipeIdentity>& pipes) {
    std::vector<pid_t> holders;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return holders;
    }
    const std::string self = std::to_string(getpid());
    while (const dirent* entry = readdir(processes)) {
        const std::string process = entry->d_name;
        if (process.find_first_not_of("0123456789") != std::string::npos || process == self) {
            continue;
        }
        const std::string fds = "/proc/" + process + "/fd";
        DIR* open = opendir(fds.c_str());
        if (open == nullptr) {
            continue;  // gone, or not ours to look at
        }
        bool holds = false;
        while (const dirent* fd = readdir(open)) {
            struct stat status {};
            if (fd->d_name[0] == '.' || stat((fds + "/" + fd->d_name).c_str(), &status) != 0 ||
                !S_ISFIFO(status.st_mode) || pipes.count({status.st_dev, status.st_ino}) == 0) {
                continue;
            }
            if (OpenForWriting(process, fd->d_name)) {
                holds = true;
                break;
            }
        }
        closedir(open);
        if (holds) {
            holders.push_back(static_cast<pid_t>(std::stol(process)));
        }
    }
    closedir(processes);
    return holders;
}

class NoLeftoverProcesses : public ::testing::Environment {
public:
    void TearDown() override {
        const std::set<PipeIdentity> pipes = OutputPipes();
        if (pipes.empty()) {
            return;
        }
        const auto grace = Grace();
        const auto deadline = std::chrono::steady_clock::now() + grace;
        std::vector<pid_t> holders = Holders(pipes);
        while (!holders.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            holders = Holders(pipes);
        }
        if (holders.empty()) {
            return;
        }
        std::ostringstream named;
        for (const pid_t holder : holders) {
            named << "\n  " << holder << ": " << CommandLine(std::to_string(holder));
        }
        ADD_FAILURE() << "processes still hold this test's output " << grace.count()
                      << " s after it ended (ended now):" << named.str();
        for (const pid_t holder : holders) {
            kill(holder, SIGKILL);
        }
    }
};

// Registered before gtest_main runs the tests.
[[maybe_unused]] ::testing::Environment* const kCheck =
    ::testing::AddGlobalTestEnvironment(new NoLeftoverProcesses);

}  // namespace
