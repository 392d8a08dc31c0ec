// Splitting the process's command line into the argument vector.
//
// The rules are the tool's own: blanks are space and tab, a double quote
// opens a quoted entry only where an entry begins, there are no escapes, and
// at most MaxArguments entries are made.
#pragma once

constexpr int MaxArguments = 128;

// MaxArguments entries and the null slot after the last one.
constexpr int ArgumentSlots = MaxArguments + 1;

// Splits the text in place: blanks and quotes that end entries are
// overwritten with terminators, and slots point into the text. Slot 0 is the
// program name; the slot after the last entry is null. Returns the count.
int SplitCommandText(char* text, char* slots[ArgumentSlots]);

// Copies the process's command line to the process heap, splits the copy
// into the process's argument vector and returns the entry count. The copy
// and the vector live until the process ends.
int SplitCommandLine();

// Fills the process's argument vector and returns the entry count: with the
// arguments as the system handed them over, where it splits the command
// line itself (POSIX), at most MaxArguments of them; otherwise by
// SplitCommandLine.
int TakeArguments();

// The process's argument vector, as filled by TakeArguments.
char** ArgumentVector();
