#include "runtime/command_line.h"

#include "platform/c_functions.h"
#include "platform/shell.h"
#include "platform/utf8_calls.h"
#include "platform/win32_api.h"

namespace {

char* argumentVector[ArgumentSlots];

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Scans to the first character for which stop() holds, or to the end.
template <typename Stop>
char* ScanTo(char* at, Stop stop) {
    while (*at != '\0' && !stop(*at)) {
        ++at;
    }
    return at;
}

bool IsQuote(char c) {
    return c == '"';
}

}  // namespace

int SplitCommandText(char* text, char* slots[ArgumentSlots]) {
    char* at = text;
    // The program name: quoted, it may hold blanks and must be closed.
    if (*at == '"') {
        slots[0] = ++at;
        at = ScanTo(at, IsQuote);
        if (*at == '\0') {
            return 0;
        }
        *at++ = '\0';
    } else {
        slots[0] = at;
        at = ScanTo(at, IsBlank);
        if (*at != '\0') {
            *at++ = '\0';
        }
    }
    int count = 1;
    slots[count] = nullptr;
    for (;;) {
        while (IsBlank(*at)) {
            ++at;
        }
        if (*at == '\0') {
            return count;
        }
        const bool quoted = *at == '"';
        if (quoted) {
            ++at;
        }
        slots[count++] = at;
        slots[count] = nullptr;
        at = quoted ? ScanTo(at, IsQuote) : ScanTo(at, IsBlank);
        if (*at == '\0') {
            return count;
        }
        // A closing quote ends the entry even with no blank after it.
        *at++ = '\0';
        if (count == MaxArguments) {
            return count;
        }
    }
}

int SplitCommandLine() {
    argumentVector[0] = nullptr;
    // UTF-8: the blanks and the double quote that split it are single bytes
    // that never occur inside another character's bytes.
    const char* line = GetCommandLineUtf8();
    const SIZE_T length = std::strlen(line);
    char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length + 1));
    if (copy == nullptr) {
        return 0;
    }
    for (SIZE_T i = 0; i <= length; ++i) {
        copy[i] = line[i];
    }
    return SplitCommandText(copy, argumentVector);
}

char** ArgumentVector() {
    return argumentVector;
}

int TakeArguments() {
    int given = 0;
    char* const* arguments = SystemArgumentVector(&given);
    if (arguments == nullptr) {
        return SplitCommandLine();
    }
    // The same limit as the splitting keeps: the rest are ignored.
    const int count = given < MaxArguments ? given : MaxArguments;
    for (int i = 0; i < count; ++i) {
        argumentVector[i] = arguments[i];
    }
    argumentVector[count] = nullptr;
    return count;
}
