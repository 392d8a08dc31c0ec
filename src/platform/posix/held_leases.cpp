#include "platform/posix/held_leases.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool StartsWith(const char* at, const char* end, const char* word) {
    const std::size_t length = std::strlen(word);
    return static_cast<std::size_t>(end - at) >= length && std::memcmp(at, word, length) == 0;
}

// Reads a number in the base given up to the first character that is not
// one of its digits; false when there is none.
bool ReadNumber(const char** at, const char* end, unsigned base, unsigned long long* value) {
    *value = 0;
    const char* start = *at;
    for (; *at < end; ++*at) {
        const char c = **at;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        *value = *value * base + digit;
    }
    return *at > start;
}

// A line such as "3: LEASE  ACTIVE    READ  4021 fe:00:1182847 0 EOF", or a
// waiter's "3: -> LEASE ...": its kind, then a word MAJOR:MINOR:INODE (the
// device in hexadecimal, the inode in decimal).
bool LineListsLease(const char* at, const char* end, dev_t device, ino_t inode) {
    bool lease = false;
    while (at < end) {
        while (at < end && *at == ' ') {
            ++at;
        }
        const char* word = at;
        while (at < end && *at != ' ') {
            ++at;
        }
        if (StartsWith(word, at, "LEASE") || StartsWith(word, at, "DELEG")) {
            lease = true;
            continue;
        }
        const char* number = word;
        unsigned long long major = 0;
        unsigned long long minor = 0;
        unsigned long long found = 0;
        if (lease && ReadNumber(&number, at, 16, &major) && number < at && *number++ == ':' &&
            ReadNumber(&number, at, 16, &minor) && number < at && *number++ == ':' &&
            ReadNumber(&number, at, 10, &found) && number == at) {
            return major == ::major(device) && minor == ::minor(device) && found == inode;
        }
    }
    return false;
}

}  // namespace

bool LeaseListed(const char* text, std::size_t length, dev_t device, ino_t inode) {
    const char* end = text + length;
    for (const char* line = text; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end - line));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        if (LineListsLease(line, lineEnd, device, inode)) {
            return true;
        }
        line = lineEnd + 1;
    }
    return false;
}

bool LeaseHeldOn(dev_t device, ino_t inode) {
    const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Read a buffer at a time; a line cut at its end is read again whole
    // at the start of the next.
    char buffer[8192];
    std::size_t kept = 0;
    bool listed = false;
    for (;;) {
        const ssize_t got = read(fd, buffer + kept, sizeof buffer - kept);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            listed = LeaseListed(buffer, kept, device, inode);
            break;
        }
        const std::size_t length = kept + static_cast<std::size_t>(got);
        const char* lastEnd = static_cast<const char*>(memrchr(buffer, '\n', length));
        const std::size_t whole = lastEnd == nullptr ? length : static_cast<std::size_t>(lastEnd - buffer) + 1;
        if (LeaseListed(buffer, whole, device, inode)) {
            listed = true;
            break;
        }
        kept = length - whole;
        std::memmove(buffer, buffer + whole, kept);
        if (kept == sizeof buffer) {
            kept = 0;  // a line longer than the buffer is no line of ours
        }
    }
    close(fd);
    return listed;
}
