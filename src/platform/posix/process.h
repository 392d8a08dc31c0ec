// What the process start of this layer hands over, and how it is carried.
#pragma once

// Kept for GetCommandLineUtf8: the arguments the system started us with.
void RecordProcessArguments(int count, char** arguments);

// Joins the arguments into one command line that the tool's splitting turns
// back into the same entries: an entry that is empty or holds a space or a tab
// is put in double quotes. Returns a block from malloc, or null when there is
// no memory. Arguments that UncarriedArgument finds must not be given.
char* BuildCommandLine(int count, char* const* arguments);

// Two kinds of argument cannot be carried by the command line, since the
// splitting knows no escapes: one that begins with a double quote, and one
// that holds a double quote as well as a blank. Either would come back as
// other entries, and could name another file or width. Returns the position
// of the first such argument (0 is the program's path) with why set to the
// reason in words, or -1 when every argument can be carried.
int UncarriedArgument(int count, char* const* arguments, const char** why);
