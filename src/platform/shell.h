// What the system's command shell does to a command line before the tool
// sees it, as far as a user needs to be told.
#pragma once

// A line (a format with one %s, the program's name; ended by LF) to show
// after the usage text when there are more parameters than two: where the
// shell expands wildcards itself, an unquoted pattern arrives as the names
// it matched. Null where the tool is handed the pattern as typed.
const char* UnquotedWildcardHint();

// Whether the parameter is the system's own way of asking a program for
// help where it has one beside --help and -h: "/?" on Windows.
bool IsSystemHelpOption(const char* parameter);

// Whether lines end with CR LF, as on Windows, where its console and its
// programs expect them; false where a line ends with LF alone (POSIX), as
// pipes, logs and line-counting tools there expect.
bool LinesEndWithCarriageReturn();

// Where a user finds the manual, for the help text: the manual page, or
// the README beside the program.
const char* ManualHint();

// The arguments as the system hands them over, where it splits the command
// line itself (a POSIX shell does, and the process gets them as a vector):
// their count in count, entry 0 the program. Null where the program gets one
// command line to split by its own rules (Windows).
char** SystemArgumentVector(int* count);
