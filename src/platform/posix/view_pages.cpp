// The calls on a file's view, over the two parts that do the work: measuring
// the room the stores need (disk_room.h) and making the pages ready, with
// the give-back of a refusal (page_reservation.h). Each takes the system's
// calls from the table and the file's measure from the caller.
#include "platform/view_pages.h"

#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/disk_room.h"
#include "platform/posix/file_calls.h"
#include "platform/posix/handles.h"
#include "platform/posix/page_reservation.h"
#include "platform/posix/write_lease.h"

namespace {

// The kind of file system last asked about: most runs stay on one.
FileSystemMemo fileSystemMemo;

// The whole pages that bytes of a view lie on, and the file's bytes
// [first, end) they hold: the first and last page may also hold bytes that
// will not be written (headers, what follows the rows), and the last may
// reach past the end of the file the view holds.
PagesToMakeReady SpanOf(const FileView& view, std::size_t offset, std::size_t length) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto viewStart = reinterpret_cast<std::uintptr_t>(view.bytes);
    const auto begin = (viewStart + offset) & ~(page - 1);
    const auto end = (viewStart + offset + length + page - 1) & ~(page - 1);
    // Without a view (rows that go through a buffer), no page to fault in:
    // the same bytes of the file, measured alike.
    return {view.bytes != nullptr ? reinterpret_cast<void*>(begin) : nullptr, end - begin,
            static_cast<off_t>(begin - viewStart),
            static_cast<off_t>(std::min<std::uint64_t>(end - viewStart, view.size))};
}

// The descriptor of a view's file, or -1 for memory of our own (or a view
// without the measure its calls need).
int FileOf(const FileView& view) {
    const LayerObject* file = ObjectOf(view.file);
    if (file == nullptr || file->kind != ObjectKind::File || view.measure == nullptr) {
        return -1;
    }
    return file->fd;
}

}  // namespace

// A page of a mapping costs more the first time it is touched than the copy
// of its bytes does: on a virtual machine whose paging is paravirtual, about
// 7 microseconds, against a fraction of one for 4 KiB through a buffer, and
// the unmapping of each file 50 to 110 more. A buffer of the run's own also
// bounds the memory a sheet takes, whatever its size. Where the file lies
// on huge pages (a tmpfs mounted with huge=, which says so by its block
// size), one fault maps 2 MiB, and the view was about twice as fast as the
// buffer. A file system that writes every changed block anew finds its room
// for a page when the page is faulted in writable, before the first store;
// a write would find a full disk midway, with the file half mirrored.
//
// A limit on the size of the files the run may write (ulimit -f) refuses a
// write that reaches past it even in place, where stores through a view
// are not limited: a sheet that reaches past it is mapped, as it always was.
//
// And the rows go through the buffer only while the file is held alone (a
// write lease): between a band's read and its write nobody else may write
// it or cut it short, which a view tells by itself (a store past a file cut
// short faults; another program's stores land in the same pages). A file
// held by its locks alone (another owner's, or on a file system without
// leases) is mapped.
RowsWay WayForRows(HANDLE file, const FileMeasure& measure) {
    constexpr blksize_t kHugePage = 2 << 20;
    const LayerObject* object = ObjectOf(file);
    if (object == nullptr || object->kind != ObjectKind::File || !object->heldAlone ||
        measure.system.st_blksize >= kHugePage) {
        return RowsWay::ThroughView;
    }
    // The limit is the run's, asked once (0 where it cannot be asked).
    static bool sizeLimitKnown = false;
    static std::uint64_t sizeLimit = 0;
    if (!sizeLimitKnown) {
        struct rlimit limit;
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            sizeLimit = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                                         : static_cast<std::uint64_t>(limit.rlim_cur);
        }
        sizeLimitKnown = true;
    }
    if (static_cast<std::uint64_t>(measure.system.st_size) > sizeLimit) {
        return RowsWay::ThroughView;
    }
    const FileSystemMemo kind =
        KindOfFileSystem(kSystemFileCalls, &fileSystemMemo, object->fd, measure.system.st_dev);
    return kind.writesElsewhere ? RowsWay::ThroughView : RowsWay::ThroughBuffer;
}

BOOL ReadBytesAt(HANDLE file, std::uint64_t offset, void* destination, DWORD count) {
    const LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return FALSE;
    }
    const std::int64_t got = ReadAll(object->fd, destination, count, static_cast<std::int64_t>(offset));
    if (got < 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    if (static_cast<std::size_t>(got) != count) {
        // Cut short since it was measured: not the file that was checked.
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    return TRUE;
}

BOOL StillAsMeasured(HANDLE file, const FileMeasure& measure) {
    const LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return FALSE;
    }
    struct stat now;
    if (fstat(object->fd, &now) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    const struct stat& then = measure.system;
    if (now.st_size != then.st_size || now.st_ctim.tv_sec != then.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != then.st_ctim.tv_nsec || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != then.st_mtim.tv_nsec) {
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    return TRUE;
}

BOOL MayGoOnWriting(HANDLE) {
    if (MustLetGoOfLease()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return TRUE;
}

BOOL WriteBytesAt(HANDLE file, std::uint64_t offset, const void* source, DWORD count) {
    const LayerObject* object = ObjectOfKind(file, ObjectKind::File);
    if (object == nullptr) {
        return FALSE;
    }
    const auto* from = static_cast<const unsigned char*>(source);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t put = pwrite(object->fd, from + written, count - written,
                                   static_cast<off_t>(offset + written));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            SetLastErrorFromErrno();
            return FALSE;
        }
        if (put == 0) {
            // No progress and no reason: taken as the disk's failure rather
            // than tried forever or taken for success.
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        written += static_cast<std::size_t>(put);
    }
    return TRUE;
}

// A read of the file costs a copy from the page cache; a read through the
// view costs a page fault that maps its neighbours read-only too, and each
// of them a second fault when the stores come. Over a directory of 10,000
// small sheets that was 9 microseconds a file, more than the rest of the
// checks together.
bool CopyFromView(const FileView& view, std::size_t offset, void* destination, std::size_t count) {
    const LayerObject* file = ObjectOf(view.file);
    if (file == nullptr || file->kind != ObjectKind::File) {
        // Memory of our own.
        std::memcpy(destination, view.bytes + offset, count);
        return true;
    }
    auto* to = static_cast<unsigned char*>(destination);
    const std::int64_t got = ReadAll(file->fd, to, count, static_cast<std::int64_t>(offset));
    if (got < 0) {
        // Read through the view, the same bytes would fault: the file is
        // refused here, with the reason, before anything is written.
        SetLastErrorFromErrno();
        return false;
    }
    std::memset(to + got, 0, count - static_cast<std::size_t>(got));
    return true;
}

// Before any page is touched, what the stores will take from the disk must
// be free, or the file is refused as it is, blocks and times too; then the
// holes are reserved, and the pages faulted in.
namespace {

// A set-user-ID or set-group-ID program loses those bits when written by
// anyone who may not keep them (without CAP_FSETID), and a program its file
// capabilities (security.capability) when written by anyone, so that a
// changed program never runs with more than its user's rights; stores
// through a view take neither. The first byte the stores will change is
// written as it is, through the file, which takes them as any write would,
// as the rows written through the buffer do: the bytes stay as they are,
// and what a write takes goes before the stores are made. 0 or the code of
// the failure.
int DropPrivilegeBits(int fd, const struct stat& measured, const unsigned char* bytes,
                      std::size_t offset) {
    const bool setUser = (measured.st_mode & S_ISUID) != 0;
    // Set-group-ID without group execute marks mandatory locking, not a
    // program: a write leaves it.
    const bool setGroup = (measured.st_mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP);
    const bool capabilities = fgetxattr(fd, "security.capability", nullptr, 0) >= 0;
    if (!setUser && !setGroup && !capabilities) {
        return 0;
    }
    for (;;) {
        const ssize_t written = pwrite(fd, bytes + offset, 1, static_cast<off_t>(offset));
        if (written == 1) {
            return 0;
        }
        if (written < 0 && errno != EINTR) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
    }
}

}  // namespace

bool MakeReadyForWriting(const FileView& view, std::size_t offset, std::size_t length) {
    if (length == 0) {
        return true;
    }
    // Whole pages: bytes on them that will not be written are rewritten as
    // they are, in a file that is about to change anyway.
    const PagesToMakeReady pages = SpanOf(view, offset, length);
    const int fd = FileOf(view);
    if (fd < 0) {
        // Memory of our own: nothing to measure or give back.
        if (const int refusal = FaultInWritable(kSystemFileCalls, pages.begin, pages.length)) {
            SetLastError(static_cast<DWORD>(refusal));
            return false;
        }
        return true;
    }
    const struct stat& measured = view.measure->system;
    RoomNeeded room;
    MeasureRoom(kSystemFileCalls, &fileSystemMemo, fd, measured, pages.first, pages.end, &room);
    int refusal = ENOSPC;
    if (HasRoomFor(kSystemFileCalls, fd, room)) {
        Reservation reservation;
        refusal = MakePagesReady(kSystemFileCalls, fd, measured, room, pages, &reservation);
        // Nobody need wait for the tool's lease any longer.
        EndReservation(&reservation);
    }
    FreeRanges(&room.holes);
    // The first write through the file takes them itself.
    if (refusal == 0 && view.bytes != nullptr) {
        refusal = DropPrivilegeBits(fd, measured, view.bytes, offset);
    }
    if (refusal != 0) {
        SetLastError(static_cast<DWORD>(refusal));
        return false;
    }
    return true;
}

BOOL StoresWouldFit(const FileView& view, std::size_t offset, std::size_t length) {
    const int fd = FileOf(view);
    if (length == 0 || fd < 0) {
        return TRUE;
    }
    // The same pages MakeReadyForWriting would make ready, measured alike.
    const PagesToMakeReady pages = SpanOf(view, offset, length);
    RoomNeeded room;
    MeasureRoom(kSystemFileCalls, &fileSystemMemo, fd, view.measure->system, pages.first,
                pages.end, &room);
    const bool fits = HasRoomFor(kSystemFileCalls, fd, room);
    FreeRanges(&room.holes);
    if (!fits) {
        SetLastError(static_cast<DWORD>(ENOSPC));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushStores(const FileView&) {
    return TRUE;
}
