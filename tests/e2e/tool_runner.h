// Runs the built tool as a user would: in a scratch directory, with its
// standard output captured, its exit status and its files looked at after.
//
// The suite runs against the tool on this system, or against the Windows
// executable (under wine, for instance). Settings, from the environment:
//   KESTROVA_COMMAND  the command that starts the tool, words split at blanks
//                     ("wine /path/kestrova.exe"); by default the binary
//                     built with these tests
//   KESTROVA_SYSTEM=windows
//                     the tool is the Windows build: its error codes, its
//                     order of matches and its ways of holding a file apply
//   KESTROVA_PROBE    the command that starts the Windows test probe, which
//                     says what that system's error texts are and holds files
//                     open without sharing
//   KESTROVA_SYSTEM_TEXTS=any
//                     the system's error texts and the program name may be
//                     whatever that system says
//   KESTROVA_UNPRIVILEGED_WINEPREFIX
//                     the wine prefix, owned by nobody, for runs as nobody
//   KESTROVA_ADDRESS_BITS=32
//                     the tool is a 32-bit program: files too large for its
//                     address space are refused rather than mirrored
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bitmap_builder.h"
#include "support/expected_output.h"

struct ToolRun {
    std::string output;
    int status;  // exit status, or 128 + signal
};

// ClosedPipe: a pipe nobody reads; Closed: no standard output at all;
// LimitedFile: the file kLimitedOutputFile in the run's directory, with the
// file-size limit (ulimit -f) at kLimitedOutputBytes.
enum class OutputMode { Captured, ClosedPipe, Closed, LimitedFile };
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
};
RunningTool StartTool(const std::filesystem::path& directory,
                      const std::vector<std::string>& parameters,
                      OutputMode mode = OutputMode::Captured, RunAs user = RunAs::Caller);
ToolRun FinishTool(const RunningTool& tool);

// True when the tool under test is the Windows executable.
bool ToolIsWindows();

// True when the tool under test is a 32-bit program (KESTROVA_ADDRESS_BITS=32).
bool ToolHas32BitAddresses();

// What went wrong, for the failures whose system texts the tests check. Each
// system has its own code for each.
enum class SystemError {
    NoSuchFile,       // a name or pattern that matches nothing
    NoSuchDirectory,  // a pattern in a directory that does not exist
    IsDirectory,      // opening a directory as a file
    EmptyFile,        // mapping a file of no bytes
    InUse,            // opening a file that another process holds
    ReadOnly,         // opening a file we may not write
    TooLarge,         // a file of 4 GiB or more
    NoAddressSpace,   // a view larger than a 32-bit process can map
};

// The line the tool prints for a failure report: the message (ending in
// " : ") completed with the system's text for the error, as the tool's
// system words it, or a stand-in for any text.
std::string FailureLine(const std::string& message, SystemError error);

// The program name the usage text shows for the command that starts the tool.
std::string ProgramNameShown();

// Compares output with expected, where a stand-in from FailureLine or
// ProgramNameShown matches any non-empty text within one line. Where the
// system decides the order of matches, the files' lines may come in any order.
testing::AssertionResult OutputMatches(const std::string& output, const std::string& expected);

// The ways another program may hold a file on the tool's system.
enum class HoldKind { Flock, RecordLock, NoSharing };
std::vector<HoldKind> HoldKinds();

// Another process that holds a file of a directory until this goes away.
class HeldFile {
public:
    HeldFile(const std::filesystem::path& directory, const std::string& name, HoldKind kind);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    int release_ = -1;  // the holder lets go when this is closed
    bool held_ = false;
};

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
