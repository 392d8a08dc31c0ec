// The failures whose system texts the tests check, and the line the tool
// prints for each on the system it runs on.
#pragma once

#include <string>

// What went wrong. Each system has its own code, and its own text, for each.
enum class SystemError {
    NoSuchFile,       // a name or pattern that matches nothing
    NoSuchDirectory,  // a pattern in a directory that does not exist
    IsDirectory,      // opening a directory as a file
    NotADirectory,    // a file named where a folder is wanted
    EmptyFile,        // mapping a file of no bytes
    InUse,            // opening a file that another process holds
    ReadOnly,         // opening a file we may not write
    TooLarge,         // a file of 4 GiB or more
    NoAddressSpace,   // a view larger than a 32-bit process can map
    DiskFull,         // no room on the disk for the pages a file's stores need
    InvalidName,      // a found name the system would read as a path (Windows)
    NameTooLong,      // a pattern longer than the system takes
    IoError,          // a disk that fails a read or a write
    QuotaExceeded,    // a user's share of the disk used up
    NotRegular,       // a device or a FIFO, which is never opened
    NotPermitted,     // an append-only or immutable file opened for writing
    NoSafeReopen,     // a file in a folder others change, without /proc
    Replaced,         // a file or folder no longer the one looked at
};

// The line the tool prints for a failure report: the message (ending in
// " : ") completed with the system's text for the error, as the tool's
// system words it, or a stand-in for any text (see OutputMatches).
std::string FailureLine(const std::string& message, SystemError error);
