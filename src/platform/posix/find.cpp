// Wildcard enumeration. The folder is opened once when the search starts
// and held until it ends: every match is then opened in it (openat), never
// by a path put together again, so a folder renamed or replaced meanwhile
// changes nothing the search finds or opens. The folder is read once; the
// matching names are kept in one block, sorted in byte order so that runs
// are repeatable, and handed out one by one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/posix/find.h"
#include "platform/posix/handles.h"
#include "platform/posix/mounted_entries.h"
#include "platform/posix/wildcard.h"
#include "platform/utf8_calls.h"

struct SearchState {
    // The matching names, each ended by a NUL and each following the type
    // the listing gave its entry (a dirent's d_type; DT_UNKNOWN where none).
    char* names;
    std::size_t namesUsed;
    std::size_t namesCapacity;
    std::size_t* starts;     // offset of each name in names, in yield order
    std::size_t count;
    std::size_t startsCapacity;
    std::size_t next;
    int folder;              // the folder listed
    MountedEntries mounts;   // its entries with a mount on them, read when first asked
    bool mountsRead;
};

namespace {

void FreeSearch(SearchState* search) {
    std::free(search->names);
    std::free(search->starts);
    FreeMountedEntries(&search->mounts);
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

bool AddName(SearchState* search, const char* name, unsigned char type) {
    const std::size_t length = std::strlen(name) + 1;
    if (!GrowTo(reinterpret_cast<void**>(&search->names), &search->namesCapacity,
                search->namesUsed + 1 + length, 1) ||
        !GrowTo(reinterpret_cast<void**>(&search->starts), &search->startsCapacity,
                search->count + 1, sizeof(std::size_t))) {
        return false;
    }
    search->names[search->namesUsed++] = static_cast<char>(type);
    std::memcpy(search->names + search->namesUsed, name, length);
    search->starts[search->count++] = search->namesUsed;
    search->namesUsed += length;
    return true;
}

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// 0 when done, otherwise the code of the failure. Reads the folder through
// a descriptor of its own, so that the one held stays where it is.
int CollectDirectoryMatches(SearchState* search, int folder, const char* pattern) {
    const int listingFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) {
        return errno;
    }
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        const int failure = errno;
        close(listingFd);
        return failure;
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
            !AddName(search, entry->d_name, entry->d_type)) {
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

// A name without wildcards needs no directory scan: it is there or not. A
// link is there too, and is refused when it is opened.
int CollectLiteralMatch(SearchState* search, int folder, const char* name) {
    struct stat status;
    if (IsDotEntry(name)) {
        return ENOENT;
    }
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    return AddName(search, name, DT_UNKNOWN) ? 0 : ENOMEM;
}

// Opens the pattern's folder, following links in it this once: a folder
// that only lets names be looked up (search permission without read) is
// enough for a name without wildcards. The descriptor, or -1 with errno set.
int OpenFolder(const char* pattern, unsigned directoryLength, bool listed) {
    const int flags = (listed ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
    if (directoryLength == 0) {
        return open(".", flags);
    }
    char* directory = static_cast<char*>(std::malloc(directoryLength + 1));
    if (directory == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(directory, pattern, directoryLength);
    directory[directoryLength] = '\0';
    const int fd = open(directory, flags);
    const int failure = errno;
    std::free(directory);
    errno = failure;
    return fd;
}

// Fills the search and opens its folder into *folder. 0, or the code of the
// failure, with nothing left open.
int CollectMatches(SearchState* search, const char* pattern, int* folder) {
    const unsigned directoryLength = DirectoryPartLength(pattern);
    const char* namePattern = pattern + directoryLength;
    if (*namePattern == '\0') {
        return ENOENT;
    }
    const bool listed = HasWildcard(namePattern);
    *folder = OpenFolder(pattern, directoryLength, listed);
    if (*folder < 0) {
        return errno;
    }
    const int failure = listed ? CollectDirectoryMatches(search, *folder, namePattern)
                               : CollectLiteralMatch(search, *folder, namePattern);
    if (failure != 0) {
        close(*folder);
        *folder = -1;
    }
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

// The local disk and memory file systems the tool knows, and whether their
// reads, writes and page faults wait for nothing a caught signal interrupts
// (only SIGKILL ends their waits).
struct QuietFileSystem {
    unsigned long type;
    bool callsUninterrupted;
};

constexpr QuietFileSystem kQuiet[] = {
    {0xEF53, true},       // ext2, ext3, ext4
    {0x58465342, true},   // xfs
    {0x9123683E, true},   // btrfs
    {0x01021994, true},   // tmpfs
    {0x858458F6, true},   // ramfs
    {0xF2F52010, true},   // f2fs
    {0xCA451A4E, false},  // bcachefs
    {0x2FC12FC1, false},  // zfs
    {0x4D44, false},      // vfat
    {0x2011BAB0, false},  // exfat
    {0x7366746E, false},  // ntfs3
    {0x3153464A, false},  // jfs
    {0x482B, false},      // hfsplus
    {0x52654973, false},  // reiserfs
    {0x3434, false},      // nilfs2
};

// The folder's file system among them, or null.
const QuietFileSystem* QuietOne(const struct statfs* system) {
    if (system == nullptr) {
        return nullptr;
    }
    const auto type = static_cast<unsigned long>(system->f_type);
    for (const QuietFileSystem& quiet : kQuiet) {
        if (quiet.type == type) {
            return &quiet;
        }
    }
    return nullptr;
}

// Whether opening a file for writing and writing nothing may change it: not
// on the file systems above, where it changes nothing; elsewhere (an
// overlay, which copies the file up into its writable layer; FUSE, NFS, SMB
// and the like, which pass the open on) or where it cannot be told, it may.
bool OpeningForWritingActs(const struct statfs* system) {
    return QuietOne(system) == nullptr;
}

// Whether a signal the tool catches while it holds a file there may cut one
// of its calls short.
bool CaughtSignalsInterruptCalls(const struct statfs* system) {
    const QuietFileSystem* quiet = QuietOne(system);
    return quiet == nullptr || !quiet->callsUninterrupted;
}

// Whether anyone but the folder's owner, when that is the user running the
// tool or root, may add, rename or remove its entries: group or others may
// write it (an ACL that lets a named user write shows in the group bits), or
// someone else owns it.
bool OthersMayChange(const struct stat& folder) {
    const uid_t self = geteuid();
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
           (folder.st_uid != self && folder.st_uid != 0);
}

}  // namespace

bool FindFirstMatchUtf8(LPCSTR pattern, FolderSearch* result, FoundFile* found) {
    result->find = INVALID_HANDLE_VALUE;
    result->folder = INVALID_HANDLE_VALUE;
    SearchState* search = static_cast<SearchState*>(std::calloc(1, sizeof(SearchState)));
    if (search == nullptr) {
        SetLastError(static_cast<DWORD>(ENOMEM));
        return false;
    }
    int folderFd = -1;
    int failure = CollectMatches(search, pattern, &folderFd);
    if (failure == 0 && search->count == 0) {
        failure = ENOENT;
    }
    LayerObject* object = failure == 0 ? AcquireObject(ObjectKind::Search) : nullptr;
    LayerObject* folder = object != nullptr ? AcquireObject(ObjectKind::Folder) : nullptr;
    if (folder == nullptr) {
        if (failure != 0) {
            SetLastError(static_cast<DWORD>(failure));
        }
        if (object != nullptr) {
            ReleaseObject(object);
        }
        if (folderFd >= 0) {
            close(folderFd);
        }
        FreeSearch(search);
        return false;
    }
    object->search = search;
    search->folder = folderFd;
    folder->fd = folderFd;
    // Measured once: the folder held stays the one it was.
    if (fstat(folderFd, &folder->status) == 0) {
        folder->measured = true;
        folder->othersMayChange = OthersMayChange(folder->status);
    }
    struct statfs system;
    const bool systemKnown = fstatfs(folderFd, &system) == 0;
    folder->writingActs = OpeningForWritingActs(systemKnown ? &system : nullptr);
    folder->signalsInterruptCalls = CaughtSignalsInterruptCalls(systemKnown ? &system : nullptr);
    result->find = HandleOf(object);
    result->folder = HandleOf(folder);
    YieldNext(search, found);
    return true;
}

BOOL FindNextMatchUtf8(const FolderSearch& search, FoundFile* found) {
    LayerObject* object = ObjectOfKind(search.find, ObjectKind::Search);
    if (object == nullptr) {
        return FALSE;
    }
    if (!YieldNext(object->search, found)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

void CloseFolderSearch(const FolderSearch& search) {
    if (LayerObject* object = ObjectOfKind(search.find, ObjectKind::Search)) {
        FreeSearch(object->search);
        ReleaseObject(object);
    }
    if (LayerObject* folder = ObjectOfKind(search.folder, ObjectKind::Folder)) {
        close(folder->fd);
        ReleaseObject(folder);
    }
}

bool SignalsInterruptCallsIn(int folderFd) {
    struct statfs system;
    return CaughtSignalsInterruptCalls(fstatfs(folderFd, &system) == 0 ? &system : nullptr);
}

bool EntryListedAsFile(const FolderSearch& search, const char* name) {
    LayerObject* object = ObjectOfKind(search.find, ObjectKind::Search);
    if (object == nullptr || object->search->next == 0) {
        return false;
    }
    SearchState* state = object->search;
    const std::size_t start = state->starts[state->next - 1];
    if (static_cast<unsigned char>(state->names[start - 1]) != DT_REG ||
        std::strcmp(state->names + start, name) != 0) {
        return false;
    }
    if (!state->mountsRead) {
        ReadMountedEntries(state->folder, &state->mounts);
        state->mountsRead = true;
    }
    return NothingMountedOn(state->mounts, name);
}
