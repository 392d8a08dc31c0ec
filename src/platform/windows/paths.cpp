#include "platform/paths.h"

// Windows takes both slashes as separators, and a drive letter's colon ends
// a directory part too: "C:*.bmp" names files in the current directory of
// drive C, so their names must be opened as "C:name".
unsigned DirectoryPartLength(const char* path) {
    unsigned length = 0;
    for (unsigned at = 0; path[at] != '\0'; ++at) {
        if (path[at] == '\\' || path[at] == '/' || path[at] == ':') {
            length = at + 1;
        }
    }
    return length;
}

bool IsSingleName(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name == '\\' || *name == '/' || *name == ':') {
            return false;
        }
    }
    return true;
}
