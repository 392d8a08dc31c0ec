#include "runtime/console.h"

#include <cstdarg>

#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/utf8_calls.h"
#include "runtime/line_format.h"

namespace {

// The language-neutral system text, as the platform itself would show it.
constexpr DWORD kSystemMessageFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

// A name in a message is written whole up to the longest path the system
// takes; the message's own words and a system text (at most 1,024 UTF-16
// units, three bytes each at most) always find room behind it. Two texts may
// be that long: the usage names the program as well as its count.
constexpr unsigned kTextLimit = PathCapacity - 1;
constexpr unsigned kWordsRoom = 1024;
constexpr unsigned kSystemTextRoom = 3 * 1024 + 3;
constexpr unsigned kLineCapacity = 2 * kTextLimit + kWordsRoom + kSystemTextRoom;

// Lines kept while output is deferred: the few a held file can give rise
// to (a refusal, or a failure and the file's name).
constexpr unsigned kDeferredCapacity = 2 * kLineCapacity;

// The console as the run holds it, all of it here: where it writes, the
// line being made, and the lines kept while output is deferred. One line at
// a time: the tool has one thread, and no signal handler writes. Too large
// for the stack; and, in static storage, all zero before anything runs (the
// Windows build runs no initializers of its own).
struct Console {
    HANDLE output;
    char line[kLineCapacity];
    char deferred[kDeferredCapacity];
    unsigned deferredLength;
    bool deferring;
};
Console console;

LineText EmptyLine() {
    console.line[0] = '\0';
    return LineText{console.line, 0, kLineCapacity};
}

// The tool's texts end their lines as the Windows console does (CR LF),
// but for the texts that are whole paragraphs (the banner, the usage, the
// help), which end theirs with LF alone: on Windows each such LF gets its
// CR, so that every line the tool writes ends alike, in a console and in a
// file output was redirected to. Where the shells are POSIX ones, lines end
// with LF alone, as pipes, logs and line-counting tools there expect: each
// CR before a LF goes. A CR of a name never reaches here as such: names show
// it as \r.
void EndLinesAsTheSystemDoes(LineText* line) {
    if (SystemShellFamily() == ShellFamily::Windows) {
        unsigned lone = 0;
        for (unsigned at = 0; at < line->length; ++at) {
            lone += line->text[at] == '\n' && (at == 0 || line->text[at - 1] != '\r');
        }
        if (lone == 0 || line->length + lone >= line->capacity) {
            return;
        }
        // From the end, each byte moved as far as the CRs still to come.
        unsigned to = line->length + lone;
        line->text[to] = '\0';
        for (unsigned at = line->length; at-- > 0;) {
            line->text[--to] = line->text[at];
            if (line->text[at] == '\n' && (at == 0 || line->text[at - 1] != '\r')) {
                line->text[--to] = '\r';
            }
        }
        line->length += lone;
        return;
    }
    unsigned kept = 0;
    for (unsigned at = 0; at < line->length; ++at) {
        if (!(line->text[at] == '\r' && line->text[at + 1] == '\n')) {
            line->text[kept++] = line->text[at];
        }
    }
    line->length = kept;
    line->text[kept] = '\0';
}

int WriteNow(const char* text, unsigned length) {
    // Nothing is done about a failed write: there is nowhere else to say it.
    // Nor may it leave its code behind for the next report to describe.
    const DWORD pending = GetLastError();
    DWORD written = 0;
    WriteTextUtf8(console.output, text, length, &written);
    SetLastError(pending);
    return static_cast<int>(written);
}

int Write(LineText& line) {
    EndLinesAsTheSystemDoes(&line);
    if (console.deferring && line.length <= kDeferredCapacity - console.deferredLength) {
        for (unsigned i = 0; i < line.length; ++i) {
            console.deferred[console.deferredLength + i] = line.text[i];
        }
        console.deferredLength += line.length;
        return static_cast<int>(line.length);
    }
    if (console.deferring) {
        // Kept lines go first, so that the order holds.
        WriteNow(console.deferred, console.deferredLength);
        console.deferredLength = 0;
    }
    return WriteNow(line.text, line.length);
}

void Report(DWORD code, const char* format, va_list arguments) {
    LineText line = EmptyLine();
    AppendFormatted(&line, kTextLimit, format, arguments);
    if (code != NO_ERROR) {
        line.length += FormatMessageUtf8(kSystemMessageFlags, nullptr, code, kNeutralLanguage,
                                         line.text + line.length, line.capacity - line.length,
                                         nullptr);
    }
    if (line.length == 0) {
        return;
    }
    // The system's text ends in CR LF; without one, the message's own last
    // two characters go instead, and one CR LF ends the line either way.
    line.length = line.length >= 2 ? line.length - 2 : 0;
    line.text[line.length] = '\0';
    AppendText(&line, "\r\n");
    Write(line);
}

}  // namespace

void InitOutputHandle() {
    console.output = GetStdHandle(STD_OUTPUT_HANDLE);
}

void DeferOutput() {
    console.deferring = true;
}

void WriteDeferredOutput() {
    console.deferring = false;
    if (console.deferredLength != 0) {
        WriteNow(console.deferred, console.deferredLength);
        console.deferredLength = 0;
    }
}

int PrintText(const char* format, ...) {
    LineText line = EmptyLine();
    va_list arguments;
    va_start(arguments, format);
    AppendFormatted(&line, kTextLimit, format, arguments);
    va_end(arguments);
    return Write(line);
}

int PrintLines(const char* text) {
    LineText line = EmptyLine();
    AppendText(&line, text);
    return Write(line);
}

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
