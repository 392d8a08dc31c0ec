// The files mirrored in this run, by identity, so that a file reached by a
// second name (a hard link, two names the system cannot tell apart) is
// mirrored once: mirrored twice, it would end as it began, reported twice as
// done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_api.h"

// What tells one file from another: the volume it lies on, its number
// there (Windows: volume serial and file index; Linux: device and inode),
// and when it was born, since a number is given again to a new file once
// its file is deleted (an image program saves by writing a new file and
// renaming it over the old one; zero where the system keeps no such time).
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    DWORD bornHigh;
    DWORD bornLow;
};

// A hash table of identities, each with the bare name its file was
// mirrored under; 100,000 files take a few megabytes. Zeroed is empty.
struct MirroredFiles {
    struct Slot* slots;  // capacity of them, a power of two; unused ones hold name 0
    std::size_t capacity;
    std::size_t used;
    char* names;  // each name ended by a NUL, after a first unused byte
    std::size_t namesUsed;
    std::size_t namesCapacity;
};

// The identity of the open file: true, or false with the code pending.
bool IdentityOf(HANDLE file, FileIdentity* identity);

// Whether the two are one file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The name the file was mirrored under in this run, or null.
const char* FindMirrored(const MirroredFiles& files, const FileIdentity& identity);

// Makes room to remember one more file of that name. False when there is
// no memory for it, with ERROR_NOT_ENOUGH_MEMORY pending.
bool MakeRoomToRemember(MirroredFiles* files, const char* name);

// Remembers the file as mirrored under name, in the room made for it.
void RememberMirrored(MirroredFiles* files, const FileIdentity& identity, const char* name);

// Gives back the memory.
void ForgetMirrored(MirroredFiles* files);
