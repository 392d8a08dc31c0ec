// The entries of a folder that something is mounted on (a file or folder
// bind-mounted there), as the system's table of mounts lists them. A
// folder's listing shows the entry beneath a mount, not what is mounted on
// it: only an entry known to carry no mount may be taken for what the
// listing says it is.
#pragma once

#include <cstddef>

struct MountedEntries {
    bool known = false;      // false where the table could not be read
    char* names = nullptr;   // the names, each ended by a NUL
    std::size_t length = 0;  // bytes used in names
};

// Reads, for the folder held by the descriptor, the names of its entries
// that a mount lies on. known stays false where /proc or the folder's path
// cannot be read. Freed with FreeMountedEntries.
void ReadMountedEntries(int folder, MountedEntries* entries);
void FreeMountedEntries(MountedEntries* entries);

// Whether nothing is mounted on the entry: false where that is not known.
bool NothingMountedOn(const MountedEntries& entries, const char* name);
