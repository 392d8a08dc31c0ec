#include "platform/shell.h"

// A POSIX shell replaces an unquoted *.bmp by the matching names before the
// tool starts, so "kestrova *.bmp 16" arrives as one name per file.
const char* UnquotedWildcardHint() {
    return "If the shell expanded a wildcard into these names, quote it: %s '*.bmp' 16\n";
}

bool IsSystemHelpOption(const char*) {
    return false;
}

const char* ManualHint() {
    return "The manual: man kestrova.\n";
}
