// The tool's own formatter for its lines: %s and %d, the two conversions its
// messages use, into a buffer the caller sizes. The system's formatter
// stops at 1,024 characters, which cut long paths out of their lines, and
// cut them inside a character.
#pragma once

#include <cstdarg>

struct LineText {
    char* text;         // always ended by a terminator
    unsigned length;    // bytes stored, terminator not counted
    unsigned capacity;  // bytes text may take, terminator included
};

// Appends the formatted message. A %s text longer than textLimit bytes, and
// anything that would not fit in the capacity, is cut before a character
// (never inside the bytes of one) and "..." marks the cut. %% is a percent
// sign; any other conversion is kept as written. A %s text is a name: a line
// feed or carriage return in it is shown as \\n or \\r, so that each line
// stays one line.
void AppendFormatted(LineText* line, unsigned textLimit, const char* format, va_list arguments);

// Appends the text as it is, its line ends too, cut as above when it does
// not fit.
void AppendText(LineText* line, const char* text);
