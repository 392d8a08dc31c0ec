// Which tool the end-to-end suite runs, and on what system, from the
// environment:
//   KESTROVA_COMMAND  the command that starts the tool, words split at blanks
//                     ("wine /path/kestrova.exe", "qemu-i386 ... kestrova");
//                     by default the binary built with these tests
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
//   KESTROVA_FAILED_PAGES=unseen
//                     the tool runs where a page of a view that cannot be
//                     read or written never reaches it as such (32-bit wine
//                     under qemu-user, which gives wine such a fault without
//                     its trap number: wine reports an illegal instruction)
//   KESTROVA_STOPPED_RUNS=fail
//                     a run stopped and continued every millisecond from its
//                     start does not always live to do its work (32-bit wine
//                     under qemu-user: about one run in three ends before it
//                     maps its file)
//   KESTROVA_RUNNER_USER_VARIABLE
//                     the tool's command must start as root and runs the
//                     tool as the user this variable then names
#pragma once

#include <optional>
#include <string>
#include <vector>

// The words of a command in the environment variable, or the fallback alone
// (none when it is null) when the variable is unset or empty.
std::vector<std::string> CommandWords(const char* variable, const char* fallback);

// The command that starts the tool; its last word is the program.
std::vector<std::string> ToolCommand();

// True when the tool under test is the Windows executable.
bool ToolIsWindows();

// True when the tool under test is a 32-bit program.
bool ToolHas32BitAddresses();

// True when any system text and program name are to be accepted.
bool AnySystemText();

// True unless a failed page of a view reaches the tool as no fault it can
// tell (KESTROVA_FAILED_PAGES=unseen); the tests of such pages skip then.
bool FailedPagesReachTheTool();

// True unless runs stopped and continued from their start may fail
// (KESTROVA_STOPPED_RUNS=fail); the test that stops a run skips then.
bool RunsSurviveBeingStopped();

// Sets an environment variable for the tools a test starts; puts it back as
// it was (or unset) when the test is done.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const std::string& value);
    ~EnvironmentSetting();
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
