// Without a C run-time nobody provides these, yet the compiler may call them
// on its own: to clear or copy a record, or for a loop that measures a
// string. They are the only C functions the tool may call (see
// platform/c_functions.h, which lists them for the code that calls them).
// Plain byte loops: the tool never moves much memory through them.
// This file is built so that the compiler cannot turn the loops back into
// calls of the functions themselves.
#include <cstddef>

extern "C" {

void* memset(void* destination, int value, std::size_t count) {
    unsigned char* bytes = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(value);
    }
    return destination;
}

void* memcpy(void* destination, const void* source, std::size_t count) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    } else {
        for (std::size_t i = count; i-- > 0;) {
            to[i] = from[i];
        }
    }
    return destination;
}

std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

}  // extern "C"
