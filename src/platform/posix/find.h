// What the folder's listing told of a match, beyond its name.
#pragma once

#include "platform/utf8_calls.h"

// Whether the match last handed out, of this name, was listed as a regular
// file with nothing mounted on it: in a folder only its owner may change,
// that is what opening it will find, without a look at the name first. A
// name the folder was not listed for (typed whole) is not.
bool EntryListedAsFile(const FolderSearch& search, const char* name);

// Whether a signal the tool catches may cut short a call on a file in the
// folder open as folderFd: its file system is not one known to wait for
// nothing such a signal interrupts (or cannot be told).
bool SignalsInterruptCallsIn(int folderFd);
