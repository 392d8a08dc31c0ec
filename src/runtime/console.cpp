#include "runtime/console.h"

#include <cstdarg>

#include "platform/interrupts.h"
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
constexpr unsigned kKeptCapacity = 2 * kLineCapacity;

// Output that takes what it is given at once (a file, the null device) gets
// its lines gathered and written this many bytes at a time, as a buffered
// stream would: a line a file costs a small sheet a system call of its own.
// Everything gathered is written before the run ends, however it ends but
// killed.
constexpr unsigned kGatherBytes = 4096;

// The console as the run holds it, all of it here: where it writes, the
// line being made, and the lines kept while output is deferred or gathered.
// One line at a time: the tool has one thread, and no signal handler
// writes. Too large for the stack; and, in static storage, all zero before
// anything runs (the Windows build runs no initializers of its own).
struct Console {
    HANDLE output;
    bool gathering;
    char line[kLineCapacity];
    char kept[kKeptCapacity];
    unsigned keptLength;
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
    const bool keep = console.deferring || console.gathering;
    if (keep && line.length <= kKeptCapacity - console.keptLength) {
        for (unsigned i = 0; i < line.length; ++i) {
            console.kept[console.keptLength + i] = line.text[i];
        }
        console.keptLength += line.length;
        if (!console.deferring && console.keptLength >= kGatherBytes) {
            WriteKeptOutput();
        }
        return static_cast<int>(line.length);
    }
    // Kept lines go first, so that the order holds.
    WriteKeptOutput();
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

// What the run writes before a signal it held back ends it: the lines kept,
// where the output takes them at once. To an output that may wait on a
// reader they are left unwritten, as before a signal the run was not
// holding: a run stalled there must end when told.
void LastWords() {
    if (console.gathering) {
        WriteKeptOutput();
    }
}

}  // namespace

void InitOutputHandle() {
    console.output = GetStdHandle(STD_OUTPUT_HANDLE);
    console.gathering = !OutputMayWait(console.output);
    SetLastWords(LastWords);
}

void DeferOutput() {
    console.deferring = true;
}

void WriteDeferredOutput() {
    console.deferring = false;
    if (!console.gathering || console.keptLength >= kGatherBytes) {
        WriteKeptOutput();
    }
}

void WriteKeptOutput() {
    // Taken before it is written: writing may let a held signal end the
    // run, whose last words are this very call.
    const unsigned length = console.keptLength;
    console.keptLength = 0;
    if (length != 0) {
        WriteNow(console.kept, length);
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
