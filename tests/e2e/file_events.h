// Waiting for what a running tool does to a folder's files, as inotify
// reports it, so that a test acts at the moment it means to.
#pragma once

#include <cstdint>

// Waits for the first event on the watch whose name is name and whose mask
// has the bits asked for; false when none comes within the time given.
bool WaitForEvent(int notify, const char* name, std::uint32_t mask, int milliseconds);
