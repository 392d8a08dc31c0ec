#include "platform/shell.h"

// cmd.exe and PowerShell hand a wildcard to the program as typed.
const char* UnquotedWildcardHint() {
    return nullptr;
}
