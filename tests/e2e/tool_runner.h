// Runs the built tool as a user would: in a scratch directory, with its
// standard output captured, its exit status and its files looked at after.
//
// KESTROVA_COMMAND, when set, is the command that starts the tool (words
// split at blanks, for instance "wine /path/kestrova.exe"); otherwise the
// binary built with these tests runs. KESTROVA_SYSTEM_TEXTS=any lets the
// system's error texts and the program name be whatever that system says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/bitmap_builder.h"
#include "support/expected_output.h"

struct ToolRun {
    std::string output;
    int status;  // exit status, or 128 + signal
};

// ClosedPipe: a pipe nobody reads; Closed: no standard output at all.
enum class OutputMode { Captured, ClosedPipe, Closed };

// Unprivileged: when the tests run as root, the tool runs as nobody, so that
// file permissions apply to it as they do to a user.
enum class RunAs { Caller, Unprivileged };

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& parameters,
                OutputMode mode = OutputMode::Captured, RunAs user = RunAs::Caller);

// The system's text for an errno value as the tool prints it, or a stand-in
// for any text when the tool runs on another system.
std::string SystemText(int code);

// The program name the usage text shows for the command that starts the tool.
std::string ProgramNameShown();

// Compares output with expected, where a stand-in from SystemText or
// ProgramNameShown matches any non-empty text within one line.
testing::AssertionResult OutputMatches(const std::string& output, const std::string& expected);

// A directory of its own for one test, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const Bytes& bytes) const;
    Bytes Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};
