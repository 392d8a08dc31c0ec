// Path rules that differ between systems, kept out of the tool's core.
#pragma once

#include <cerrno>
#include <cstddef>

#include "platform/c_functions.h"

// Bytes the longest path the system can open takes in UTF-8, terminator
// included: Windows takes 32,767 UTF-16 units, each at most three bytes of
// UTF-8; Linux takes 4,096 bytes.
#ifdef _WIN32
constexpr unsigned WidePathCapacity = 32768;  // UTF-16 units, terminator included
constexpr unsigned PathCapacity = (WidePathCapacity - 1) * 3 + 1;
#else
constexpr unsigned PathCapacity = 4096;
#endif

// The code OpenMatchUtf8 leaves pending for a name that is a link, which
// the tool refuses rather than follow: Windows says that the open stopped at
// a symbolic link, Linux that there were too many levels of them.
#ifdef _WIN32
constexpr unsigned long FoundLinkError = 681;  // ERROR_STOPPED_ON_SYMLINK
#else
constexpr unsigned long FoundLinkError = ELOOP;
#endif

// The code OpenMatchUtf8 leaves pending for a match that is a folder, and
// the separator a folder's path ends with to name what lies in it.
#ifdef _WIN32
constexpr unsigned long FoundFolderError = 5;  // ERROR_ACCESS_DENIED
constexpr char PathSeparator = '\\';
#else
constexpr unsigned long FoundFolderError = EISDIR;
constexpr char PathSeparator = '/';
#endif

// Whether a file's creation time tells it from a new file given its number
// once it is deleted. On Linux it is the birth time, which nobody sets: an
// inode is given again at once on ext4. On Windows NTFS puts a sequence
// number in the file index, which changes when a record is used again,
// while the creation time is one programs set (and wine makes from the
// Linux change time, which every write moves): the index alone tells.
#ifdef _WIN32
constexpr bool CreationTimeTellsFiles = false;
#else
constexpr bool CreationTimeTellsFiles = true;
#endif

// Length of the directory part of a path or pattern, including the separator
// that ends it: "art/*.bmp" gives 4, "*.bmp" gives 0. The enumeration yields
// bare names, so this is the prefix to put back in front of each of them.
unsigned DirectoryPartLength(const char* path);

// Where the pattern's first wildcard (* or ?) stands, counted from its
// start; its length where it has none. The ? of a Windows prefix such as
// \\?\ is no wildcard.
unsigned FirstWildcard(const char* pattern);

// Whether the directory part of the pattern holds a wildcard, which a search
// does not expand there (only in the last part).
inline bool FolderPartHasWildcard(const char* pattern) {
    return FirstWildcard(pattern) < DirectoryPartLength(pattern);
}

// Whether a name a search found is one name to the system: no separator,
// and on Windows no drive colon either. A share or a foreign file system
// can hand back such a name, and put behind the folder part it would be
// read as a path to another file, perhaps in another folder or on another
// drive.
bool IsSingleName(const char* name);

// The path of name in folder: the folder as typed, the system's separator
// unless it ends in one ("out/", and on Windows "C:" too), and the name,
// in path. False when it does not fit.
inline bool JoinFolderAndName(const char* folder, const char* name, char (&path)[PathCapacity]) {
    const std::size_t folderLength = strlen(folder);
    const std::size_t nameLength = strlen(name);
    const bool separated = DirectoryPartLength(folder) == folderLength;
    if (folderLength + (separated ? 0 : 1) + nameLength + 1 > sizeof path) {
        return false;
    }
    memcpy(path, folder, folderLength);
    std::size_t at = folderLength;
    if (!separated) {
        path[at++] = PathSeparator;
    }
    memcpy(path + at, name, nameLength + 1);
    return true;
}
