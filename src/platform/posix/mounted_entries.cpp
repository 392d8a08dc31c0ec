/*
 * Lists which entries of an open folder have a mount on them, and answers by name whether one is
 * free of mounts. ReadMountedEntries turns the descriptor into a path, loads the mount table and
 * keeps the last name of each mount point whose parent is that path. The names lie end to end in
 * one heap block that FreeMountedEntries releases. Any failure leaves known false, which
 * NothingMountedOn answers with false, so a doubt counts as a mount.
 */
#include "platform/posix/mounted_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The table's paths write a blank, a tab, a line feed and a backslash as
// three octal digits after a backslash; undone in place.
void Unescape(char* path) {
    char* to = path;
    for (const char* from = path; *from != '\0';) {
        // The tests run left to right and stop at the terminator, so a short tail is not read
        // past. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' &&
            from[2] <= '7' && from[3] >= '0' && from[3] <= '7') {
            *to++ = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            *to++ = *from++;
        }
    }
    *to = '\0';
}

// Adds the name with its NUL. When memory runs out it returns false and the block already held
// stays valid and owned by entries.
bool Append(MountedEntries* entries, std::size_t* capacity, const char* name) {
    const std::size_t length = std::strlen(name) + 1;
    if (entries->length + length > *capacity) {
        std::size_t grown = *capacity < 256 ? 256 : *capacity * 2;
        while (grown < entries->length + length) {
            grown *= 2;
        }
        char* larger = static_cast<char*>(std::realloc(entries->names, grown));
        if (larger == nullptr) {
            return false;
        }
        entries->names = larger;
        *capacity = grown;
    }
    std::memcpy(entries->names + entries->length, name, length);
    entries->length += length;
    return true;
}

// The whole table, or null.
char* ReadTable() {
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::size_t capacity = 16384;
    std::size_t used = 0;
    char* text = static_cast<char*>(std::malloc(capacity));
    while (text != nullptr) {
        // One byte stays free for the NUL written at the end of the table.
        if (used + 1 == capacity) {
            capacity *= 2;
            char* larger = static_cast<char*>(std::realloc(text, capacity));
            if (larger == nullptr) {
                std::free(text);
                text = nullptr;
                break;
            }
            text = larger;
        }
        const ssize_t got = read(fd, text + used, capacity - 1 - used);
        if (got < 0) {
            std::free(text);
            text = nullptr;
            break;
        }
        if (got == 0) {
            text[used] = '\0';
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    return text;
}

}  // namespace

void ReadMountedEntries(int folder, MountedEntries* entries) {
    *entries = MountedEntries{};
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    char here[4097];
    const ssize_t length = readlink(link, here, sizeof here - 1);
    // readlink cuts a long path without saying so, so a result that fills the buffer is refused.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof here) - 1 || here[0] != '/') {
        return;
    }
    here[length] = '\0';
    char* table = ReadTable();
    if (table == nullptr) {
        return;
    }
    std::size_t capacity = 0;
    bool complete = true;
    for (char* line = table; *line != '\0' && complete;) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) {
            *end = '\0';
        }
        // The fifth field is where the mount lies.
        char* field = line;
        for (int skipped = 0; skipped < 4 && field != nullptr; ++skipped) {
            field = std::strchr(field, ' ');
            field = field != nullptr ? field + 1 : nullptr;
        }
        if (field != nullptr) {
            char* blank = std::strchr(field, ' ');
            if (blank != nullptr) {
                *blank = '\0';
            }
            // Only after the field is cut at its blank, since an unescaped name may hold blanks
            // itself.
            Unescape(field);
            char* slash = std::strrchr(field, '/');
            if (slash != nullptr && slash[1] != '\0') {
                // "/data/a" has its last slash at 5, so its parent is "/data"; for "/a" the length
                // is 1, to keep the root's own slash.
                const std::size_t parent = slash == field ? 1 : static_cast<std::size_t>(slash - field);
                if (std::strlen(here) == parent && std::strncmp(here, field, parent) == 0) {
                    complete = Append(entries, &capacity, slash + 1);
                }
            }
        }
        line = end != nullptr ? end + 1 : line + std::strlen(line);
    }
    std::free(table);
    // A partial list would pass a mounted entry off as free, so it is dropped whole.
    if (!complete) {
        FreeMountedEntries(entries);
        return;
    }
    entries->known = true;
}

void FreeMountedEntries(MountedEntries* entries) {
    std::free(entries->names);
    *entries = MountedEntries{};
}

bool NothingMountedOn(const MountedEntries& entries, const char* name) {
    if (!entries.known) {
        return false;
    }
    // With "a" and "bc" stored, at goes 0, 2, 5, and 5 is the length.
    for (std::size_t at = 0; at < entries.length; at += std::strlen(entries.names + at) + 1) {
        if (std::strcmp(entries.names + at, name) == 0) {
            return false;
        }
    }
    return true;
}
