// SplitCommandLine on any command line. The line is the input up to its
// first NUL; this target stands in for the process, handing the line over and
// providing the heap block for the copy, so that it knows where the copy is.
//
// What must hold: a count from 0 to 128; every entry inside the copy and
// terminated there; the slot after the last entry null. A line without
// double quotes is split at its runs of blanks alone, so its entries come
// back exactly as they were written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/utf8_calls.h"
#include "platform/win32_api.h"
#include "runtime/command_line.h"

namespace {

std::string line;
char* copy = nullptr;
SIZE_T copySize = 0;
char heap;

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The entries of a line without quotes: the program name up to the first
// blank, even when empty, then every run of other characters, at most 128 in all.
std::vector<std::string> PlainEntries(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && !IsBlank(text[at])) {
        ++at;
    }
    std::vector<std::string> entries{text.substr(0, at)};
    while (entries.size() < MaxArguments) {
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < text.size() && !IsBlank(text[at])) {
            ++at;
        }
        entries.push_back(text.substr(start, at - start));
    }
    return entries;
}

}  // namespace

LPCSTR GetCommandLineUtf8() {
    return line.data();
}

// command_line.cpp also takes the arguments as a system hands them over
// split, where one does; the platform here hands over only the line.
char** SystemArgumentVector(int* count) {
    *count = 0;
    return nullptr;
}

HANDLE GetProcessHeap() {
    return &heap;
}

LPVOID HeapAlloc(HANDLE, DWORD, SIZE_T bytes) {
    copy = static_cast<char*>(std::malloc(bytes));
    copySize = bytes;
    return copy;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    line.assign(text, strnlen(text, size));

    const int count = SplitCommandLine();
    char** slots = ArgumentVector();
    Require(count >= 0 && count <= MaxArguments, "count out of range");
    Require(copySize == line.size() + 1, "the copy is not the line's size with its terminator");
    if (count > 0) {
        Require(slots[count] == nullptr, "the slot after the last entry is not null");
    }
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) {
        Require(slots[i] >= copy && slots[i] < copy + copySize, "an entry outside the copy");
        const std::size_t room = static_cast<std::size_t>(copy + copySize - slots[i]);
        Require(strnlen(slots[i], room) < room, "an entry not terminated in the copy");
        entries.emplace_back(slots[i]);
    }
    if (line.find('"') == std::string::npos) {
        Require(entries == PlainEntries(line), "a line without quotes split differently");
    }
    std::free(copy);
    copy = nullptr;
    copySize = 0;
    return 0;
}
