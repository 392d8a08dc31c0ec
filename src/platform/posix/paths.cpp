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

bool FolderPartHasWildcard(const char* pattern) {
    const unsigned length = DirectoryPartLength(pattern);
    for (unsigned at = 0; at < length; ++at) {
        if (pattern[at] == '*' || pattern[at] == '?') {
            return true;
        }
    }
    return false;
}

bool IsSingleName(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name == '/') {
            return false;
        }
    }
    return true;
}
