// Wildcard enumeration. The directory is read once when the search starts;
// the matching names are kept in one block, sorted in byte order so that
// runs are repeatable, and handed out one by one.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/posix/handles.h"
#include "platform/posix/wildcard.h"
#include "platform/utf8_calls.h"

struct SearchState {
    char* names;             // the matching names, each ended by a NUL
    std::size_t namesUsed;
    std::size_t namesCapacity;
    std::size_t* starts;     // offset of each name in names, in yield order
    std::size_t count;
    std::size_t startsCapacity;
    std::size_t next;
};

namespace {

void FreeSearch(SearchState* search) {
    std::free(search->names);
    std::free(search->starts);
    std::free(search);
}

bool GrowTo(void** block, std::size_t* capacity, std::size_t needed, std::size_t unit) {
    if (needed <= *capacity) {
        return true;
    }
    std::size_t grown = *capacity < 64 ? 64 : *capacity;
    while (grown < needed) {
        grown *= 2;
    }
    void* larger = std::realloc(*block, grown * unit);
    if (larger == nullptr) {
        return false;
    }
    *block = larger;
    *capacity = grown;
    return true;
}

bool AddName(SearchState* search, const char* name) {
    const std::size_t length = std::strlen(name) + 1;
    if (!GrowTo(reinterpret_cast<void**>(&search->names), &search->namesCapacity,
                search->namesUsed + length, 1) ||
        !GrowTo(reinterpret_cast<void**>(&search->starts), &search->startsCapacity,
                search->count + 1, sizeof(std::size_t))) {
        return false;
    }
    std::memcpy(search->names + search->namesUsed, name, length);
    search->starts[search->count++] = search->namesUsed;
    search->namesUsed += length;
    return true;
}

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// 0 when done, otherwise the code of the failure.
int CollectDirectoryMatches(SearchState* search, const char* directory, const char* pattern) {
    DIR* listing = opendir(directory);
    if (listing == nullptr) {
        return errno;
    }
    int failure = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            failure = errno;
            break;
        }
        if (!IsDotEntry(entry->d_name) && MatchesWildcard(pattern, entry->d_name) &&
            !AddName(search, entry->d_name)) {
            failure = ENOMEM;
            break;
        }
    }
    closedir(listing);
    if (failure == 0) {
        const char* names = search->names;
        std::sort(search->starts, search->starts + search->count,
                  [names](std::size_t a, std::size_t b) {
                      return std::strcmp(names + a, names + b) < 0;
                  });
    }
    return failure;
}

// A name without wildcards needs no directory scan: it is there or not.
int CollectLiteralMatch(SearchState* search, const char* path, const char* name) {
    struct stat status;
    if (IsDotEntry(name)) {
        return ENOENT;
    }
    if (lstat(path, &status) != 0) {
        return errno;
    }
    return AddName(search, name) ? 0 : ENOMEM;
}

int CollectMatches(SearchState* search, const char* pattern) {
    const unsigned directoryLength = DirectoryPartLength(pattern);
    const char* namePattern = pattern + directoryLength;
    if (*namePattern == '\0') {
        return ENOENT;
    }
    if (!HasWildcard(namePattern)) {
        return CollectLiteralMatch(search, pattern, namePattern);
    }
    if (directoryLength == 0) {
        return CollectDirectoryMatches(search, ".", namePattern);
    }
    char* directory = static_cast<char*>(std::malloc(directoryLength + 1));
    if (directory == nullptr) {
        return ENOMEM;
    }
    std::memcpy(directory, pattern, directoryLength);
    directory[directoryLength] = '\0';
    const int failure = CollectDirectoryMatches(search, directory, namePattern);
    std::free(directory);
    return failure;
}

bool YieldNext(SearchState* search, FoundFile* found) {
    if (search->next >= search->count) {
        return false;
    }
    const char* name = search->names + search->starts[search->next++];
    // Names on this system are at most 255 bytes; the field holds far more.
    std::strncpy(found->cFileName, name, sizeof found->cFileName - 1);
    found->cFileName[sizeof found->cFileName - 1] = '\0';
    return true;
}

}  // namespace

HANDLE FindFirstFileUtf8(LPCSTR pattern, FoundFile* found) {
    SearchState* search = static_cast<SearchState*>(std::calloc(1, sizeof(SearchState)));
    if (search == nullptr) {
        SetLastError(static_cast<DWORD>(ENOMEM));
        return INVALID_HANDLE_VALUE;
    }
    int failure = CollectMatches(search, pattern);
    if (failure == 0 && search->count == 0) {
        failure = ENOENT;
    }
    LayerObject* object = failure == 0 ? AcquireObject(ObjectKind::Search) : nullptr;
    if (object == nullptr) {
        if (failure != 0) {
            SetLastError(static_cast<DWORD>(failure));
        }
        FreeSearch(search);
        return INVALID_HANDLE_VALUE;
    }
    object->search = search;
    YieldNext(search, found);
    return HandleOf(object);
}

BOOL FindNextFileUtf8(HANDLE handle, FoundFile* found) {
    LayerObject* object = ObjectOfKind(handle, ObjectKind::Search);
    if (object == nullptr) {
        return FALSE;
    }
    if (!YieldNext(object->search, found)) {
        SetLastError(static_cast<DWORD>(ENOENT));
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    LayerObject* object = ObjectOfKind(handle, ObjectKind::Search);
    if (object == nullptr) {
        return FALSE;
    }
    FreeSearch(object->search);
    ReleaseObject(object);
    return TRUE;
}
