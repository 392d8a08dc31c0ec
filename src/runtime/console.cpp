#include "runtime/console.h"

#include <cstdarg>
#include <cstring>

#include "platform/utf8_calls.h"

namespace {

HANDLE outputHandle = nullptr;

// The language-neutral system text, as the platform itself would show it.
constexpr DWORD kSystemMessageFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

bool EndsWithLineEnd(const char* text) {
    const std::size_t length = std::strlen(text);
    return length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n';
}

}  // namespace

void InitOutputHandle() {
    outputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
}

int PrintText(const char* format, ...) {
    char message[MessageCapacity];
    va_list arguments;
    va_start(arguments, format);
    const int length = wvsprintfA(message, format, arguments);
    va_end(arguments);
    // A line cut at the end of the buffer (a long file name) keeps its line
    // end, or the next message would run on in the same line.
    if (EndsWithLineEnd(format) && length >= 2) {
        message[length - 2] = '\r';
        message[length - 1] = '\n';
    }
    // Nothing is done about a failed write: there is nowhere else to say it.
    // Nor may it leave its code behind for the next report to describe.
    const DWORD pending = GetLastError();
    DWORD written = 0;
    WriteTextUtf8(outputHandle, message, static_cast<DWORD>(length), &written);
    SetLastError(pending);
    return static_cast<int>(written);
}

namespace {

void Report(DWORD code, const char* format, va_list arguments) {
    char message[MessageCapacity];
    int length = wvsprintfA(message, format, arguments);
    if (code != NO_ERROR) {
        length += static_cast<int>(FormatMessageUtf8(kSystemMessageFlags, nullptr, code,
                                                     kNeutralLanguage, message + length,
                                                     static_cast<DWORD>(MessageCapacity - length),
                                                     nullptr));
    }
    if (length != 0) {
        // The system's text ends in CR LF; without one, the message's own last
        // two characters go instead, and one CR LF ends the line either way.
        message[length >= 2 ? length - 2 : 0] = '\0';
        PrintText("%s\r\n", message);
    }
}

}  // namespace

DWORD ReportFailure(const char* format, ...) {
    // Read first: formatting must not get the chance to change it.
    const DWORD code = GetLastError();
    va_list arguments;
    va_start(arguments, format);
    Report(code, format, arguments);
    va_end(arguments);
    return code;
}

DWORD ReportFailureWithCode(DWORD code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Report(code, format, arguments);
    va_end(arguments);
    return code;
}
