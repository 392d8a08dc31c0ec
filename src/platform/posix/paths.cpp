#include "platform/paths.h"

// On this system only '/' separates directories; a backslash is an ordinary
// character of a file name.
unsigned DirectoryPartLength(const char* path) {
    unsigned length = 0;
    for (unsigned at = 0; path[at] != '\0'; ++at) {
        if (path[at] == '/') {
            length = at + 1;
        }
    }
    return length;
}

unsigned FirstWildcard(const char* pattern) {
    unsigned at = 0;
    while (pattern[at] != '\0' && pattern[at] != '*' && pattern[at] != '?') {
        ++at;
    }
    return at;
}

bool IsSingleName(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name == '/') {
            return false;
        }
    }
    return true;
}
