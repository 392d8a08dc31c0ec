// What the system's command shell does to a command line before the tool
// sees it, as far as a user needs to be told.
#pragma once

// The family of shells a user types the tool's commands in: POSIX shells
// expand an unquoted wildcard themselves and quote with '...'; cmd and
// PowerShell hand a pattern over as typed and quote with "...". The hints
// the tool shows are written for that family.
enum class ShellFamily { Posix, Windows };
ShellFamily SystemShellFamily();

// Whether the console window the tool writes to closes when the run ends,
// so that its lines would vanish unread: on Windows, a console the tool was
// given alone (started from Explorer). Never on POSIX, where a terminal
// outlives the programs run in it.
bool ConsoleClosesWithTheRun();

// Reads standard input up to the end of a line (Enter) or of the input.
void WaitForEnter();

// Whether the parameter is the system's own way of asking a program for
// help where it has one beside --help and -h: "/?" on Windows.
bool IsSystemHelpOption(const char* parameter);

// The arguments as the system hands them over, where it splits the command
// line itself (a POSIX shell does, and the process gets them as a vector):
// their count in count, entry 0 the program. Null where the program gets one
// command line to split by its own rules (Windows).
char** SystemArgumentVector(int* count);
