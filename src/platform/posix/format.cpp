// The formatter behind the tool's messages: %s, %d, %u, %x, %c and %%, with
// the output held to 1024 characters, terminator included, however long the
// arguments are.
#include <cstdint>

#include "platform/posix/win32_subset.h"

namespace {

constexpr int kFormatCapacity = 1024;

struct Output {
    char* buffer;
    int length;  // characters stored so far, never more than capacity - 1
};

void Put(Output& out, char c) {
    if (out.length < kFormatCapacity - 1) {
        out.buffer[out.length++] = c;
    }
}

void PutUnsigned(Output& out, std::uint32_t value, std::uint32_t base) {
    char digits[10];
    int count = 0;
    do {
        const std::uint32_t digit = value % base;
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
        value /= base;
    } while (value != 0);
    while (count > 0) {
        Put(out, digits[--count]);
    }
}

}  // namespace

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
    Output out{buffer, 0};
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            Put(out, *at);
            continue;
        }
        const char conversion = at[1];
        if (conversion == '\0') {
            Put(out, '%');
            break;
        }
        ++at;
        switch (conversion) {
            case 's': {
                const char* text = va_arg(arguments, const char*);
                for (const char* c = text != nullptr ? text : "(null)"; *c != '\0'; ++c) {
                    Put(out, *c);
                }
                break;
            }
            case 'd':
            case 'i': {
                const int value = va_arg(arguments, int);
                // Negating in unsigned arithmetic also covers the most negative value.
                std::uint32_t magnitude = static_cast<std::uint32_t>(value);
                if (value < 0) {
                    Put(out, '-');
                    magnitude = 0u - magnitude;
                }
                PutUnsigned(out, magnitude, 10);
                break;
            }
            case 'u':
                PutUnsigned(out, va_arg(arguments, unsigned int), 10);
                break;
            case 'x':
                PutUnsigned(out, va_arg(arguments, unsigned int), 16);
                break;
            case '%':
                Put(out, '%');
                break;
            case 'c':
                Put(out, static_cast<char>(va_arg(arguments, int)));
                break;
            default:
                // Unknown conversions are kept as written.
                Put(out, '%');
                Put(out, conversion);
                break;
        }
    }
    buffer[out.length] = '\0';
    return out.length;
}
