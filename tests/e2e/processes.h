// Starting the tool, and the helper processes the tests need, as a user's
// shell would: in a directory, with standard output captured (or not), as
// the caller or as nobody; and waiting for them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
    std::string output;
    int status;  // exit status, or 128 + signal
};

// ClosedPipe: a pipe nobody reads; Closed: no standard output at all;
// LimitedFile: the file kLimitedOutputFile in the run's directory, with the
// file-size limit (ulimit -f) at kLimitedOutputBytes; File: that file with
// no limit (output that takes what it is given at once), read by the test.
enum class OutputMode { Captured, ClosedPipe, Closed, LimitedFile, File };
constexpr char kLimitedOutputFile[] = "output.txt";
constexpr long kLimitedOutputBytes = 256;

// Unprivileged: when the tests run as root, the tool runs as nobody, so that
// file permissions apply to it as they do to a user.
enum class RunAs { Caller, Unprivileged };

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& parameters,
                OutputMode mode = OutputMode::Captured, RunAs user = RunAs::Caller);

// A run of the tool that goes on while the test acts on it; its output is
// read when it is finished.
struct RunningTool {
    pid_t pid;
    int output;
    std::filesystem::path outputFile;  // OutputMode::File: read, then removed
};
RunningTool StartTool(const std::filesystem::path& directory,
                      const std::vector<std::string>& parameters,
                      OutputMode mode = OutputMode::Captured, RunAs user = RunAs::Caller);
ToolRun FinishTool(const RunningTool& tool);

// A process started by the tests, with the ends of its pipes that we hold.
struct Started {
    pid_t pid = -1;
    int input = -1;   // its standard input, when we feed it
    int output = -1;  // its standard output, when we read it
};
Started Start(std::vector<std::string> words, const std::filesystem::path& directory,
              OutputMode mode, RunAs user, bool feedInput);

// Everything the process writes until it closes its end.
std::string ReadAll(int fd);

// The exit status, or 128 + the signal that ended it.
int Wait(pid_t child);
