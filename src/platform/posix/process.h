// What the process start of this layer hands over, and how it is carried.
#pragma once

// Kept for GetCommandLineA: the arguments the system started us with.
void RecordProcessArguments(int count, char** arguments);

// Joins the arguments into one command line that the tool's splitting turns
// back into the same entries: an entry that is empty or holds a space or a tab
// is put in double quotes. Two kinds of entry cannot be carried, since the
// splitting knows no escapes: one that begins with a double quote, and one
// that holds a double quote as well as a blank. Returns a block from malloc,
// or null when there is no memory.
char* BuildCommandLine(int count, char* const* arguments);
