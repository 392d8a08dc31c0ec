// What the process start of this layer hands over, and how it is carried.
#pragma once

// Kept for SystemArgumentVector and GetCommandLineUtf8: the arguments the
// system started us with. Kept in shell.cpp, beside SystemArgumentVector,
// so that taking them needs nothing else of the process's calls.
void RecordProcessArguments(int count, char** arguments);

// The arguments recorded, their count in count.
char** RecordedProcessArguments(int* count);

// Joins the arguments into one command line, for GetCommandLineUtf8: an
// entry that is empty or holds a space or a tab is put in double quotes. The
// tool's own start takes the arguments as they came instead
// (SystemArgumentVector), since the splitting knows no escapes and an
// argument with a double quote in it would not come back whole. Returns a
// block from malloc, or null when there is no memory.
char* BuildCommandLine(int count, char* const* arguments);
