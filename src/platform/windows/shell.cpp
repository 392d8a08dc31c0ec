#include "platform/shell.h"

// cmd.exe and PowerShell hand a wildcard to the program as typed.
ShellFamily SystemShellFamily() {
    return ShellFamily::Windows;
}

bool IsSystemHelpOption(const char* parameter) {
    return parameter[0] == '/' && parameter[1] == '?' && parameter[2] == '\0';
}

bool LinesEndWithCarriageReturn() {
    return true;
}

// Windows hands a program one command line; the tool splits it itself.
char** SystemArgumentVector(int* count) {
    *count = 0;
    return nullptr;
}
