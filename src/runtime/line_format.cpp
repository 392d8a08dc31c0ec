#include "runtime/line_format.h"

#include <cstdint>

#include "platform/c_functions.h"

namespace {

constexpr char kCutMark[] = "...";
constexpr unsigned kCutMarkLength = sizeof kCutMark - 1;

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Bytes still free before the terminator.
unsigned Room(const LineText* line) {
    return line->capacity - 1 - line->length;
}

void Put(LineText* line, const char* bytes, unsigned count) {
    std::memcpy(line->text + line->length, bytes, count);
    line->length += count;
    line->text[line->length] = '\0';
}

// A line feed or carriage return in a name is shown as \\n or \\r, so that
// every line the tool prints stays one line (a name may hold them on
// Linux); the other bytes are the name's own.
const char* EscapeOf(char byte) {
    return byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : nullptr;
}

// Bytes the first count bytes of text take as they are put.
std::size_t PutLength(const char* text, std::size_t count, bool escaped) {
    std::size_t length = count;
    if (escaped) {
        for (std::size_t i = 0; i < count; ++i) {
            length += EscapeOf(text[i]) != nullptr ? 1 : 0;
        }
    }
    return length;
}

void PutBytes(LineText* line, const char* text, unsigned count, bool escaped) {
    if (!escaped) {
        Put(line, text, count);
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        const char* escape = EscapeOf(text[i]);
        Put(line, escape != nullptr ? escape : text + i, escape != nullptr ? 2u : 1u);
    }
}

// At most limit bytes of text, cut before a character when it is longer.
void PutLimited(LineText* line, const char* text, unsigned limit, bool escaped) {
    const std::size_t length = std::strlen(text);
    const unsigned room = Room(line);
    if (limit > room) {
        limit = room;
    }
    if (PutLength(text, length, escaped) <= limit) {
        PutBytes(line, text, static_cast<unsigned>(length), escaped);
        return;
    }
    if (limit < kCutMarkLength) {
        return;
    }
    // The most bytes of text that fit before the mark, once put.
    const unsigned budget = limit - kCutMarkLength;
    unsigned kept = 0;
    for (std::size_t put = 0; kept < length;) {
        put += PutLength(text + kept, 1, escaped);
        if (put > budget) {
            break;
        }
        ++kept;
    }
    while (kept > 0 && IsContinuationByte(text[kept])) {
        --kept;
    }
    PutBytes(line, text, kept, escaped);
    Put(line, kCutMark, kCutMarkLength);
}

void PutDecimal(LineText* line, int value) {
    char digits[12];
    unsigned count = 0;
    // Negated in unsigned arithmetic, which also holds the most negative value.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0) {
        digits[sizeof digits - 1 - count++] = '-';
    }
    if (count <= Room(line)) {
        Put(line, digits + sizeof digits - count, count);
    }
}

}  // namespace

void AppendText(LineText* line, const char* text) {
    PutLimited(line, text, Room(line), false);
}

void AppendFormatted(LineText* line, unsigned textLimit, const char* format, va_list arguments) {
    const char* literal = format;
    auto flushLiteral = [&](const char* end) {
        const unsigned count = static_cast<unsigned>(end - literal);
        if (count <= Room(line)) {
            Put(line, literal, count);
        }
    };
    const char* at = format;
    while (*at != '\0') {
        if (at[0] != '%' || (at[1] != 's' && at[1] != 'd' && at[1] != '%')) {
            ++at;
            continue;
        }
        flushLiteral(at);
        switch (at[1]) {
            case 's': {
                const char* text = va_arg(arguments, const char*);
                PutLimited(line, text != nullptr ? text : "(null)", textLimit, true);
                break;
            }
            case 'd':
                PutDecimal(line, va_arg(arguments, int));
                break;
            default:
                Put(line, "%", Room(line) > 0 ? 1u : 0u);
                break;
        }
        at += 2;
        literal = at;
    }
    flushLiteral(at);
}
