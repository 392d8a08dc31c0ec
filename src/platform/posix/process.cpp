// The process: its command line, its heap and its end.
#include "platform/posix/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/win32_subset.h"
#include "platform/utf8_calls.h"

namespace {

char* commandLine = nullptr;

bool NeedsQuotes(const char* entry) {
    return entry[0] == '\0' || std::strpbrk(entry, " \t") != nullptr;
}

// A distinct address, standing for the one process heap.
char processHeap;

}  // namespace


char* BuildCommandLine(int count, char* const* arguments) {
    std::size_t length = 1;
    for (int i = 0; i < count; ++i) {
        length += std::strlen(arguments[i]) + 3;  // quotes and the blank after
    }
    char* line = static_cast<char*>(std::malloc(length));
    if (line == nullptr) {
        return nullptr;
    }
    char* end = line;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            *end++ = ' ';
        }
        const bool quoted = NeedsQuotes(arguments[i]);
        if (quoted) {
            *end++ = '"';
        }
        const std::size_t entryLength = std::strlen(arguments[i]);
        std::memcpy(end, arguments[i], entryLength);
        end += entryLength;
        if (quoted) {
            *end++ = '"';
        }
    }
    *end = '\0';
    return line;
}

LPCSTR GetCommandLineUtf8() {
    if (commandLine == nullptr) {
        int count = 0;
        char** arguments = RecordedProcessArguments(&count);
        commandLine = BuildCommandLine(count, arguments);
    }
    // Without memory for it the process has an empty command line, which the
    // tool treats as one without parameters.
    static char empty[1] = {'\0'};
    return commandLine != nullptr ? commandLine : empty;
}

HANDLE GetProcessHeap() {
    return &processHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes) {
    if (heap != &processHeap) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return nullptr;
    }
    // malloc(0) may give null; a block of at least one byte is always asked.
    return std::malloc(bytes != 0 ? bytes : 1);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap != &processHeap) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return FALSE;
    }
    std::free(block);
    return TRUE;
}

void ExitProcess(UINT status) {
    // A request to end the run that waited since the last file ends it as
    // it asked (a shell shows 130 after Ctrl-C), not with this status.
    LetInterruptsThrough();
    std::exit(static_cast<int>(status));
}
