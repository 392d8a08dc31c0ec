#include "platform/shell.h"

#include <windows.h>

#include "platform/windows/console_window.h"

// cmd.exe and PowerShell hand a wildcard to the program as typed.
ShellFamily SystemShellFamily() {
    return ShellFamily::Windows;
}

bool ConsoleClosesWithTheRun() {
    DWORD processes[2];
    const DWORD sharing = GetConsoleProcessList(processes, 2);
    DWORD mode = 0;
    const bool input = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    const bool output = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    return ConsoleWindowClosesWithTheRun(sharing, input, output);
}

void WaitForEnter() {
    // The console hands over a line once Enter is pressed.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char byte = 0;
    DWORD read = 0;
    while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
    }
}

bool IsSystemHelpOption(const char* parameter) {
    return parameter[0] == '/' && parameter[1] == '?' && parameter[2] == '\0';
}

// Windows hands a program one command line; the tool splits it itself.
char** SystemArgumentVector(int* count) {
    *count = 0;
    return nullptr;
}
