#include "platform/shell.h"

#include "platform/posix/process.h"

// A POSIX shell replaces an unquoted *.bmp by the matching names before the
// tool starts, so "kestrova *.bmp 16" arrives as one name per file.
ShellFamily SystemShellFamily() {
    return ShellFamily::Posix;
}

bool ConsoleClosesWithTheRun() {
    return false;
}

void WaitForEnter() {
}

bool IsSystemHelpOption(const char*) {
    return false;
}

namespace {
int recordedCount = 0;
char** recordedArguments = nullptr;
}  // namespace

void RecordProcessArguments(int count, char** arguments) {
    recordedCount = count;
    recordedArguments = arguments;
}

char** RecordedProcessArguments(int* count) {
    *count = recordedCount;
    return recordedArguments;
}

// The shell has split the command line: the tool takes the vector as it is.
char** SystemArgumentVector(int* count) {
    return RecordedProcessArguments(count);
}
