#include "platform/paths.h"

// Windows takes both slashes as separators, and a drive letter's colon ends
// a directory part too: "C:*.bmp" names files in the current directory of
// drive C, so their names are shown as "C:name". Any other colon lies in the
// last part, where it names a stream, and the search refuses it: the rule
// is the one the layer's search goes by (ToSystemPath), so the folder
// searched and the one shown never differ.
unsigned DirectoryPartLength(const char* path) {
    unsigned length = 0;
    for (unsigned at = 0; path[at] != '\0'; ++at) {
        if (path[at] == '\\' || path[at] == '/') {
            length = at + 1;
        }
    }
    const bool driveLetter =
        (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    if (length == 0 && driveLetter && path[1] == ':') {
        length = 2;
    }
    return length;
}

unsigned FirstWildcard(const char* pattern) {
    // \\?\ and //?/ ask the system to take the path as it is: their ? is
    // no wildcard.
    const bool literalPrefix = (pattern[0] == '\\' || pattern[0] == '/') &&
                               (pattern[1] == '\\' || pattern[1] == '/') && pattern[2] == '?' &&
                               (pattern[3] == '\\' || pattern[3] == '/');
    unsigned at = literalPrefix ? 4 : 0;
    while (pattern[at] != '\0' && pattern[at] != '*' && pattern[at] != '?') {
        ++at;
    }
    return at;
}

bool IsSingleName(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name == '\\' || *name == '/' || *name == ':') {
            return false;
        }
    }
    return true;
}
