// Files and shared mappings.
//
// A match is never followed when it is a link, and a device or a FIFO the
// folder holds is never opened. In a folder others may change, it is first
// opened as a path only (O_PATH), which neither reads nor writes and does
// nothing to a device or a FIFO, and only a regular file is then opened
// again, through that descriptor, for reading or writing; in a folder only
// its owner may change, an entry listed as a regular file with no mount on
// it is opened without being followed and measured then, and any other is
// looked at first and checked to be the same file once opened. A share mode of 0 takes a write lease, or
// where none can be had exclusive advisory locks, so a file another program
// has open or holds a lock on is refused, and one that asks for it
// meanwhile waits or is told.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "platform/posix/find.h"
#include "platform/posix/held_leases.h"
#include "platform/posix/held_signals.h"
#include "platform/posix/handles.h"
#include "platform/posix/write_lease.h"
#include "platform/utf8_calls.h"
#include "platform/view_pages.h"

namespace {

// 0 for a regular file, otherwise the code that refuses it.
int NonRegularFileError(const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return 0;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP;
}

// 0 for a folder's entry that is a regular file, otherwise the code that
// refuses it: a link is never followed.
int EntryRefusal(const struct stat& status) {
    return S_ISLNK(status.st_mode) ? static_cast<int>(FoundLinkError) : NonRegularFileError(status);
}

int OpenFlags(DWORD access) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    if (read && write) {
        return O_RDWR;
    }
    return write ? O_WRONLY : O_RDONLY;
}

// Other programs lock files in one of two ways that do not see each other:
// flock, and record locks through fcntl. Where no lease holds the file, it
// is refused when it is locked either way, and locked both ways while it is
// ours. A kernel without
// open-file record locks (before Linux 3.15) only gets the flock.
//
// A file opened for reading only cannot take a record lock for writing: it
// asks whether another holds one, which is what an open for writing would
// have found (a dry run looks at a file that way).
int LockWholeFile(int fd, bool forWriting) {
    constexpr int held = static_cast<int>(ERROR_SHARING_VIOLATION);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? held : errno;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (!forWriting) {
        if (fcntl(fd, F_OFD_GETLK, &whole) != 0) {
            return errno == EINVAL ? 0 : errno;
        }
        return whole.l_type == F_UNLCK ? 0 : held;
    }
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0 && errno != EINVAL) {
        return errno == EAGAIN || errno == EACCES ? held : errno;
    }
    return 0;
}

// Alone, as Windows holds a file opened without sharing: a write lease,
// which the kernel grants only while no other process has the file open,
// keeps any other that asks to open or truncate it waiting until the file
// is closed. Another process that has it open (to read or to write, or
// mapped) refuses it as in use, as on Windows; a dry run, which opens it
// to read, foretells that. Where no lease can be had (a file of another
// owner, a file system without leases) the file is held by its locks
// alone, and heldAlone says so. 0 or the code that refuses the file.
int HoldAlone(LayerObject* file) {
    const int refusal = TakeWriteLease(file->fd);
    file->heldAlone = refusal == 0;
    return refusal == EAGAIN ? static_cast<int>(ERROR_SHARING_VIOLATION) : 0;
}

// Seconds from 1601, where Windows counts file times from, to 1970.
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// Measures name in folder (with AT_EMPTY_PATH and "", the descriptor
// itself) into the object: its stat, when it was born and its attribute
// flags, in the one call. 0 or the errno of the failure.
int MeasureInto(int folder, const char* name, int flags, LayerObject* object) {
    struct statx measure;
    if (statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &measure) != 0) {
        if (errno != ENOSYS) {
            return errno;
        }
        // A kernel older than statx (before Linux 4.11): no birth is known.
        object->born = 0;
        object->attributes = 0;
        return fstatat(folder, name, &object->status, flags) != 0 ? errno : 0;
    }
    struct stat& status = object->status;
    status = {};
    status.st_dev = makedev(measure.stx_dev_major, measure.stx_dev_minor);
    status.st_ino = static_cast<ino_t>(measure.stx_ino);
    status.st_mode = measure.stx_mode;
    status.st_nlink = measure.stx_nlink;
    status.st_uid = measure.stx_uid;
    status.st_gid = measure.stx_gid;
    status.st_rdev = makedev(measure.stx_rdev_major, measure.stx_rdev_minor);
    status.st_size = static_cast<off_t>(measure.stx_size);
    status.st_blksize = static_cast<blksize_t>(measure.stx_blksize);
    status.st_blocks = static_cast<blkcnt_t>(measure.stx_blocks);
    status.st_atim = {static_cast<time_t>(measure.stx_atime.tv_sec),
                      static_cast<long>(measure.stx_atime.tv_nsec)};
    status.st_mtim = {static_cast<time_t>(measure.stx_mtime.tv_sec),
                      static_cast<long>(measure.stx_mtime.tv_nsec)};
    status.st_ctim = {static_cast<time_t>(measure.stx_ctime.tv_sec),
                      static_cast<long>(measure.stx_ctime.tv_nsec)};
    object->born = 0;
    if ((measure.stx_mask & STATX_BTIME) != 0) {
        const auto seconds = static_cast<std::uint64_t>(measure.stx_btime.tv_sec);
        object->born = (seconds + kSecondsFrom1601To1970) * 10000000u + measure.stx_btime.tv_nsec / 100;
    }
    object->attributes = measure.stx_attributes & measure.stx_attributes_mask;
    return 0;
}

// Takes the locks (share mode 0), then checks the opened descriptor and
// keeps its measure: the one the tool's first GetFileSize then answers
// with. 0 or the code of the failure.
int SettleOpenedFile(LayerObject* file, DWORD access, DWORD shareMode) {
    const int fd = file->fd;
    if (shareMode == 0) {
        if (const int refusal = HoldAlone(file)) {
            return refusal;
        }
        // A lease is granted only while nobody else has the file open, and
        // every lock belongs to someone who has: none is held, and whoever
        // opens the file to take one waits for the lease. Without a lease,
        // the locks are what holds the file.
        if (!file->heldAlone) {
            if (const int refusal = LockWholeFile(fd, (access & GENERIC_WRITE) != 0)) {
                return refusal;
            }
        }
    }
    if (const int failure = MeasureInto(fd, "", AT_EMPTY_PATH, file)) {
        return failure;
    }
    if (const int refusal = NonRegularFileError(file->status)) {
        return refusal;
    }
    file->measured = true;
    return 0;
}

// Measures a file object that has no measure yet: through its descriptor,
// or, for a match not looked at, by its name in its folder, which must
// still be a regular file. 0 or the code that refuses it.
int MeasureNow(LayerObject* object) {
    if (object->measured) {
        return 0;
    }
    if (object->fd >= 0) {
        if (const int failure = MeasureInto(object->fd, "", AT_EMPTY_PATH, object)) {
            return failure;
        }
    } else {
        if (const int failure = MeasureInto(object->folder, object->name, AT_SYMLINK_NOFOLLOW, object)) {
            return failure;
        }
        if (const int refusal = EntryRefusal(object->status)) {
            return refusal;
        }
    }
    object->measured = true;
    return 0;
}

// The file as its open measured it (kept with the object, and the same
// whenever it is asked), or measured now where the open took no measure.
// False with the code pending when it cannot be measured.
bool OpenedMeasure(const LayerObject& file, struct stat* status) {
    *status = file.status;
    if (!file.measured && fstat(file.fd, status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// The same for a file's handle; false also for a handle that is no file.
bool OpenedMeasureOf(HANDLE file, struct stat* status) {
    const LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    return object != nullptr && OpenedMeasure(*object, status);
}

}  // namespace

HANDLE OpenMatchUtf8(const FolderSearch& search, LPCSTR name, LPCSTR) {
    LayerObject* folder = ObjectOfKind(search.folder, ObjectKind::Folder);
    if (folder == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (std::strlen(name) >= sizeof(LayerObject::name)) {
        SetLastError(static_cast<DWORD>(ENAMETOOLONG));
        return INVALID_HANDLE_VALUE;
    }
    LayerObject* object = AcquireObject(ObjectKind::File);
    if (object == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    // Where others may change the folder's entries, the name is opened as a
    // path only, and the file is opened again through that descriptor: a
    // device or FIFO put in its place at any moment is never opened. Where
    // only its owner (the user running the tool) or root may, nobody else
    // can put one there: looking at the name is enough, and costs one call
    // where the path-only open and the opening through /proc cost three
    // and most of the time a small sheet takes.
    //
    // The same where opening the file for writing acts on it: an overlay
    // copies it up into its writable layer, a new file with a number of its
    // own, and only a descriptor of the name keeps following it there; the
    // name looked at and opened again would be taken for another file.
    //
    // There, an entry the folder's listing showed as a regular file with no
    // mount on it is not even looked at: what the open finds is measured
    // then, and anything else the owner put in its place meanwhile is
    // refused by that measure (an open that neither blocks nor takes a
    // terminal, of a FIFO say, does nothing to it).
    int fd = -1;
    int failure = 0;
    bool measured = true;
    if (folder->othersMayChange || folder->writingActs) {
        fd = openat(folder->fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        failure = fd < 0 ? errno : MeasureInto(fd, "", AT_EMPTY_PATH, object);
    } else if (EntryListedAsFile(search, name)) {
        measured = false;
    } else {
        failure = MeasureInto(folder->fd, name, AT_SYMLINK_NOFOLLOW, object);
    }
    if (failure == 0 && measured) {
        failure = EntryRefusal(object->status);
    }
    if (failure != 0) {
        if (fd >= 0) {
            close(fd);
        }
        ReleaseObject(object);
        SetLastError(static_cast<DWORD>(failure));
        return INVALID_HANDLE_VALUE;
    }
    // A file on the folder's own file system (listed with no mount on it,
    // or measured so) is held as that file system allows.
    NextFileInterruptible(folder->signalsInterruptCalls ||
                          (measured && object->status.st_dev != folder->status.st_dev) ||
                          !folder->measured);
    object->fd = fd;
    object->measured = measured;
    object->pathOnly = true;
    object->folder = folder->fd;
    std::memcpy(object->name, name, std::strlen(name) + 1);
    SetLastError(NO_ERROR);
    return HandleOf(object);
}

BOOL MayWriteFile(HANDLE match) {
    LayerObject* file = ObjectOfKind(match, ObjectKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    if (const int failure = MeasureNow(file)) {
        SetLastError(static_cast<DWORD>(failure));
        return FALSE;
    }
    if (faccessat(file->folder, file->name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    // An append-only or immutable file refuses an open for writing that
    // its mode bits allow, root's too.
    if ((file->attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
        SetLastError(static_cast<DWORD>(EPERM));
        return FALSE;
    }
    // A lease another program holds refuses the open for writing (and is
    // broken by it), where a look for reading passes it by.
    if (LeaseHeldOn(file->status.st_dev, file->status.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return TRUE;
}

bool LookBeforeWriting(const FolderSearch& search, HANDLE match) {
    const LayerObject* folder = ObjectOfKind(search.folder, ObjectKind::Folder);
    const LayerObject* file = ObjectOfKind(match, ObjectKind::File);
    // A file on another file system than its folder is mounted there by
    // itself (a bind mount), and its file system is not known. A match not
    // looked at was listed with no mount on it.
    return folder == nullptr || file == nullptr || folder->writingActs || !folder->measured ||
           (file->measured && file->status.st_dev != folder->status.st_dev);
}

namespace {

// The mount a descriptor's file lies on, for a file handle to be decoded
// on: true with its number, or false where the file system gives no
// handles.
bool MountOf(int fd, int* mount) {
    alignas(file_handle) char room[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(room);
    handle->handle_bytes = MAX_HANDLE_SZ;
    return name_to_handle_at(fd, "", handle, mount, AT_EMPTY_PATH) == 0;
}

// The very file a path-only descriptor holds, opened by the file system's
// handle of it rather than by any name, where /proc is not mounted: what
// the handle names is the regular file the descriptor was measured as,
// whatever has been put in its place since. Needs the right to read any
// folder (CAP_DAC_READ_SEARCH) and a file system that gives handles;
// -1 where either is missing.
int OpenByFileHandle(const LayerObject& original, int flags) {
    alignas(file_handle) char room[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(room);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int fileMount = -1;
    int folderMount = -1;
    // Decoded on the folder's mount, which must be the file's own: a
    // handle of another file system would name some other file there.
    if (name_to_handle_at(original.fd, "", handle, &fileMount, AT_EMPTY_PATH) != 0 ||
        !MountOf(original.folder, &folderMount) || fileMount != folderMount) {
        return -1;
    }
    const int fd = open_by_handle_at(original.folder, handle, flags);
    if (fd >= 0 || errno != EBADF) {
        return fd;
    }
    // A folder held as a path only (a name without wildcards needs no
    // listing) decodes no handle: the folder itself, opened for reading
    // where it may be, does.
    const int folder = openat(original.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    const int opened = open_by_handle_at(folder, handle, flags);
    close(folder);
    return opened;
}

// The file the original holds, opened again with these flags: through /proc
// from a path-only descriptor, which opens the very file it holds, or where
// /proc is not mounted by the file's handle. By its name in the folder it
// was found in, not following a link, where the original holds no
// descriptor (a folder only its owner changes, on a file system where
// opening changes nothing): *byName is then set, and the caller must see
// that it is still the same file. -1 with *failure set when it cannot be
// opened; ERROR_NO_SAFE_REOPEN when a descriptor was held and neither /proc
// nor a handle can open the very file it holds: by its name, a device or a
// FIFO put in its place meanwhile would be opened, and on an overlay the
// copy made for writing would be taken for another file.
int OpenAgain(const LayerObject& original, int flags, bool* byName, DWORD* failure) {
    *byName = false;
    if (original.fd < 0 && original.pathOnly) {
        *byName = true;
        const int fd = openat(original.folder, original.name, flags | O_NOFOLLOW);
        *failure = static_cast<DWORD>(errno);
        return fd;
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", original.fd);
    int fd = open(path, flags);
    if (fd >= 0 || errno != ENOENT || access("/proc/self/fd", F_OK) == 0) {
        *failure = static_cast<DWORD>(errno);
        return fd;
    }
    fd = OpenByFileHandle(original, flags);
    *failure = fd >= 0 ? NO_ERROR : ERROR_NO_SAFE_REOPEN;
    return fd;
}

}  // namespace

HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD shareMode, DWORD flags) {
    LayerObject* source = ObjectOfKind(original, ObjectKind::File);
    if (source == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (flags != 0) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return INVALID_HANDLE_VALUE;
    }
    LayerObject* object = AcquireObject(ObjectKind::File);
    if (object == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK: a file under a lease or a mandatory lock is refused at
    // once instead of waiting for its holder; it is held by another program.
    bool byName = false;
    DWORD openFailure = NO_ERROR;
    const int fd = OpenAgain(*source, OpenFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                             &byName, &openFailure);
    if (fd < 0) {
        SetLastError(openFailure == static_cast<DWORD>(EWOULDBLOCK) ? ERROR_SHARING_VIOLATION
                                                                   : openFailure);
        ReleaseObject(object);
        return INVALID_HANDLE_VALUE;
    }
    object->fd = fd;
    int failure = 0;
    if (shareMode != 0 && !byName) {
        // Opened to look, not to write: the very file the original holds,
        // whose measure serves (a regular file stays one); whatever is done
        // after looking measures it again.
        object->status = source->status;
        object->born = source->born;
        object->attributes = source->attributes;
        object->measured = true;
    } else {
        failure = SettleOpenedFile(object, access, shareMode);
    }
    // Opened by its name: another file put in its place meanwhile is not it.
    // A match not looked at is what the open found.
    if (failure == 0 && byName && source->measured &&
        (object->status.st_dev != source->status.st_dev ||
         object->status.st_ino != source->status.st_ino || object->born != source->born)) {
        failure = ESTALE;
    }
    if (failure != 0) {
        close(fd);
        SetLastError(static_cast<DWORD>(failure));
        ReleaseObject(object);
        return INVALID_HANDLE_VALUE;
    }
    // A successful open leaves no code pending, as on Windows, so a later
    // rejection of this file never carries the text of an earlier failure.
    SetLastError(NO_ERROR);
    return HandleOf(object);
}

HANDLE ReOpenMatch(HANDLE match, DWORD access, DWORD shareMode) {
    // ReOpenFile opens the very file the match's descriptor holds, through
    // /proc or its handle, or checks the one it opened by name: a file
    // copied up by the open (an overlay) is still this file.
    return ReOpenFile(match, access, shareMode, 0);
}

BOOL ReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read, LPOVERLAPPED) {
    LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return FALSE;
    }
    const std::int64_t got = ReadAll(object->fd, bytes, count, -1);
    if (got < 0) {
        *read = 0;
        SetLastErrorFromErrno();
        return FALSE;
    }
    *read = static_cast<DWORD>(got);
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    // A descriptor's device, inode and birth never change: any measure of
    // it tells.
    LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return FALSE;
    }
    if (const int failure = MeasureNow(object)) {
        SetLastError(static_cast<DWORD>(failure));
        return FALSE;
    }
    const auto device = static_cast<std::uint64_t>(object->status.st_dev);
    const auto inode = static_cast<std::uint64_t>(object->status.st_ino);
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
    information->nFileIndexLow = static_cast<DWORD>(inode);
    information->ftCreationTime.dwHighDateTime = static_cast<DWORD>(object->born >> 32);
    information->ftCreationTime.dwLowDateTime = static_cast<DWORD>(object->born);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return INVALID_FILE_SIZE;
    }
    // Measured now, every time: it is asked for to see whether the file
    // changed since it was opened (MeasureOpenFile tells how it was then).
    struct stat status;
    if (fstat(object->fd, &status) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    // A size whose low half is all ones is a real size; callers tell it from
    // a failure by the code, which must then be clear.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL MeasureOpenFile(HANDLE file, FileMeasure* measure) {
    struct stat status;
    if (!OpenedMeasureOf(file, &status)) {
        return FALSE;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    measure->size = static_cast<DWORD>(size & 0xFFFFFFFFu);
    measure->sizeHigh = static_cast<DWORD>(size >> 32);
    measure->system = status;
    SetLastError(NO_ERROR);
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
    LayerObject* source = ObjectOfKind(file, ObjectKind::File);
    if (source == nullptr) {
        return nullptr;
    }
    // Only what the tool asks for: the whole file, unnamed.
    if (maximumSizeHigh != 0 || maximumSizeLow != 0 || name != nullptr ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return nullptr;
    }
    // The file as its open measured it, the size the caller maps.
    struct stat status;
    if (!OpenedMeasure(*source, &status)) {
        return nullptr;
    }
    // An empty file cannot be mapped; mmap itself would say "invalid argument".
    if (status.st_size == 0) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return nullptr;
    }
    LayerObject* mapping = AcquireObject(ObjectKind::Mapping);
    if (mapping == nullptr) {
        return nullptr;
    }
    // The mapping borrows the file's descriptor: the file handle must stay
    // open until the view is mapped, which is the order the tool keeps.
    mapping->fd = source->fd;
    mapping->size = static_cast<std::uint64_t>(status.st_size);
    mapping->writable = protect == PAGE_READWRITE;
    return HandleOf(mapping);
}

namespace {

// Pages of 2 MiB, where the system backs a view with them: a huge-page
// tmpfs, or a file system whose page cache holds folios that large. A view
// placed on such a boundary can be backed by them; each spares 511 first
// touches and TLB entries, which on a virtual machine are most of the time
// a large sheet takes.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Maps the file's first bytes bytes; a view of 2 MiB or more on a 2 MiB
// boundary, with huge pages asked for (best effort: a refusal changes
// nothing). The address, or MAP_FAILED with errno set.
//
// The pages are not gathered into huge ones on request (MADV_COLLAPSE):
// on a fresh copy of a 256 MiB sheet that cost 1.3 times the run on a
// huge-page tmpfs, whose pages are huge already, and up to 3.4 times on an
// ordinary tmpfs, where only later runs on the same file gained
// (bench/storage_cases.py); a sheet is most often mirrored once.
void* MapFileView(int fd, std::size_t bytes, int protection) {
    if (bytes < kHugePage) {
        return mmap(nullptr, bytes, protection, MAP_SHARED, fd, 0);
    }
    // Room for the view and a huge page more, taken without memory or
    // commit charge; the view goes on the first boundary inside it and the
    // rest is given back.
    const std::size_t room = bytes + kHugePage;
    void* reserved = mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
    if (reserved == MAP_FAILED) {
        return mmap(nullptr, bytes, protection, MAP_SHARED, fd, 0);
    }
    const auto first = reinterpret_cast<std::uintptr_t>(reserved);
    const auto start = (first + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    void* view = mmap(reinterpret_cast<void*>(start), bytes, protection, MAP_SHARED | MAP_FIXED, fd, 0);
    if (view == MAP_FAILED) {
        const int code = errno;
        munmap(reserved, room);
        errno = code;
        return MAP_FAILED;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto end = (start + bytes + page - 1) & ~(page - 1);
    if (start > first) {
        munmap(reserved, start - first);
    }
    if (first + room > end) {
        munmap(reinterpret_cast<void*>(end), first + room - end);
    }
#ifdef MADV_HUGEPAGE
    (void)madvise(view, bytes, MADV_HUGEPAGE);
#endif
    return view;
}

}  // namespace

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
    LayerObject* source = ObjectOfKind(mapping, ObjectKind::Mapping);
    if (source == nullptr) {
        return nullptr;
    }
    const bool wantsWrite = (access & FILE_MAP_WRITE) != 0;
    if (offsetHigh != 0 || offsetLow != 0 || (wantsWrite && !source->writable)) {
        SetLastError(static_cast<DWORD>(wantsWrite && !source->writable ? EACCES : EINVAL));
        return nullptr;
    }
    // The mapping holds the file as long as it was when the mapping was
    // made; a caller that measured it longer before saw another file.
    if (bytes > source->size) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    const std::uint64_t length = bytes == 0 ? source->size : bytes;
    if (length > SIZE_MAX) {
        SetLastError(static_cast<DWORD>(ENOMEM));
        return nullptr;
    }
    LayerObject* view = AcquireObject(ObjectKind::View);
    if (view == nullptr) {
        return nullptr;
    }
    const auto bytesMapped = static_cast<std::size_t>(length);
    // Mapping touches no page: reading one later neither dirties it nor
    // allocates a hole of a sparse file. Pages are made ready for stores
    // only once the caller knows which it will write (MakeReadyForWriting).
    const int protection = wantsWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* address = MapFileView(source->fd, bytesMapped, protection);
    if (address == MAP_FAILED) {
        SetLastErrorFromErrno();
        ReleaseObject(view);
        return nullptr;
    }
    view->fd = source->fd;
    view->address = address;
    view->size = length;
    return address;
}

BOOL UnmapViewOfFile(LPCVOID address) {
    LayerObject* view = ViewAt(address);
    if (view == nullptr) {
        SetLastError(static_cast<DWORD>(EINVAL));
        return FALSE;
    }
    const int result = munmap(view->address, static_cast<std::size_t>(view->size));
    ReleaseObject(view);
    if (result != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    LayerObject* object = ObjectOf(handle);
    if (object == nullptr || object->kind == ObjectKind::View ||
        object->kind == ObjectKind::Search) {
        SetLastError(static_cast<DWORD>(EBADF));
        return FALSE;
    }
    // Closing the file drops its lock. A mapping owns no descriptor of its
    // own, nor does a match found in a folder only its owner changes (it
    // was looked at by name): closing -1 would only cost a call that fails.
    const bool ownsDescriptor = object->kind != ObjectKind::Mapping && object->fd >= 0;
    const int result = ownsDescriptor ? close(object->fd) : 0;
    ReleaseObject(object);
    if (result != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}
