#include "platform/view_pages.h"

#include "platform/paths.h"
#include "platform/view_guard.h"
#include "platform/win32_api.h"

#include <winioctl.h>

namespace {

WCHAR folderPath[WidePathCapacity];

struct PageTouch {
    volatile unsigned char* begin;
    volatile unsigned char* end;
    SIZE_T page;
};

// Each page written once with the byte it already holds: the system must
// then find the page a place on the disk, and says so here, before the
// first real store, if it cannot.
void TouchPages(PageTouch& touch) {
    for (volatile unsigned char* at = touch.begin; at < touch.end; at += touch.page) {
        *at = *at;
    }
}

ULONGLONG Clipped(LONGLONG start, LONGLONG length, ULONGLONG first, ULONGLONG end) {
    ULONGLONG from = static_cast<ULONGLONG>(start);
    ULONGLONG to = from + static_cast<ULONGLONG>(length);
    from = from < first ? first : from;
    to = to > end ? end : to;
    return to > from ? to - from : 0;
}

// Bytes of the file that no cluster backs, by its allocation size, where
// the file system keeps holes without marking the file sparse or listing
// its ranges (wine shows a Windows program the block count of a Linux
// file, and no holes): as many of [first, end) may need room.
ULONGLONG BytesUnbacked(HANDLE file, ULONGLONG first, ULONGLONG end) {
    FILE_STANDARD_INFO standard;
    if (end <= first ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        standard.AllocationSize.QuadPart >= standard.EndOfFile.QuadPart) {
        return 0;
    }
    const auto unbacked =
        static_cast<ULONGLONG>(standard.EndOfFile.QuadPart - standard.AllocationSize.QuadPart);
    return unbacked < end - first ? unbacked : end - first;
}

// Bytes of [first, end) of the file that the stores will need new room on
// the disk for. A plain file has all of its clusters, unless its size says
// otherwise; a sparse one lacks those of its holes; a compressed one may
// need room for any unit it rewrites.
ULONGLONG BytesToAllocate(HANDLE file, ULONGLONG first, ULONGLONG end) {
    BY_HANDLE_FILE_INFORMATION information;
    if (end <= first || !GetFileInformationByHandle(file, &information)) {
        return 0;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0) {
        return end - first;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
        return BytesUnbacked(file, first, end);
    }
    ULONGLONG allocated = 0;
    FILE_ALLOCATED_RANGE_BUFFER query;
    query.FileOffset.QuadPart = static_cast<LONGLONG>(first);
    query.Length.QuadPart = static_cast<LONGLONG>(end - first);
    FILE_ALLOCATED_RANGE_BUFFER ranges[64];
    for (;;) {
        DWORD bytes = 0;
        const BOOL complete = DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &query,
                                              sizeof query, ranges, sizeof ranges, &bytes, nullptr);
        if (!complete && GetLastError() != ERROR_MORE_DATA) {
            return end - first;  // unknown: every byte may need room
        }
        const DWORD count = bytes / sizeof ranges[0];
        for (DWORD i = 0; i < count; ++i) {
            allocated += Clipped(ranges[i].FileOffset.QuadPart, ranges[i].Length.QuadPart, first, end);
        }
        if (complete || count == 0) {
            break;
        }
        const LONGLONG next = ranges[count - 1].FileOffset.QuadPart + ranges[count - 1].Length.QuadPart;
        if (static_cast<ULONGLONG>(next) >= end) {
            break;
        }
        query.FileOffset.QuadPart = next;
        query.Length.QuadPart = static_cast<LONGLONG>(end) - next;
    }
    return allocated >= end - first ? 0 : end - first - allocated;
}


// Whether the volume the file is on has bytes free for this user; true when
// that cannot be told (the page touch finds out then).
bool RoomFor(HANDLE file, ULONGLONG bytes) {
    const DWORD length = GetFinalPathNameByHandleW(file, folderPath, WidePathCapacity, 0);
    if (length == 0 || length >= WidePathCapacity) {
        return true;
    }
    DWORD cut = length;
    while (cut > 0 && folderPath[cut - 1] != L'\\') {
        --cut;
    }
    folderPath[cut] = 0;
    ULARGE_INTEGER available;
    if (cut == 0 || !GetDiskFreeSpaceExW(folderPath, &available, nullptr, nullptr)) {
        return true;
    }
    return bytes <= available.QuadPart;
}

}  // namespace

BOOL MeasureOpenFile(HANDLE file, FileMeasure* measure) {
    // A size whose low half is all ones is a real size, told from a failure
    // by the code, which Windows leaves alone on success.
    SetLastError(NO_ERROR);
    measure->size = GetFileSize(file, &measure->sizeHigh);
    if (measure->size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return FALSE;
    }
    return GetFileTime(file, nullptr, nullptr, &measure->system.lastWrite);
}

BOOL StillAsMeasured(HANDLE file, const FileMeasure& measure) {
    FileMeasure now{};
    if (!MeasureOpenFile(file, &now)) {
        return FALSE;
    }
    if (now.size != measure.size || now.sizeHigh != measure.sizeHigh ||
        now.system.lastWrite.dwLowDateTime != measure.system.lastWrite.dwLowDateTime ||
        now.system.lastWrite.dwHighDateTime != measure.system.lastWrite.dwHighDateTime) {
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    return TRUE;
}

// Windows maps every file, as the tool was made for it to; the calls that
// read and write through a buffer are there so that the engine is one.
RowsWay WayForRows(HANDLE, const FileMeasure&) {
    return RowsWay::ThroughView;
}

namespace {

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

BOOL ReadBytesAt(HANDLE file, std::uint64_t offset, void* destination, DWORD count) {
    DWORD done = 0;
    while (done < count) {
        OVERLAPPED at = At(offset + done);
        DWORD got = 0;
        if (!ReadFile(file, static_cast<unsigned char*>(destination) + done, count - done, &got,
                      &at)) {
            return FALSE;
        }
        if (got == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return FALSE;
        }
        done += got;
    }
    return TRUE;
}

BOOL MayGoOnWriting(HANDLE) {
    return TRUE;
}

BOOL WriteBytesAt(HANDLE file, std::uint64_t offset, const void* source, DWORD count) {
    DWORD done = 0;
    while (done < count) {
        OVERLAPPED at = At(offset + done);
        DWORD put = 0;
        if (!WriteFile(file, static_cast<const unsigned char*>(source) + done, count - done, &put,
                       &at)) {
            return FALSE;
        }
        if (put == 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        done += put;
    }
    return TRUE;
}

// Through the view: a page that cannot be read faults, and the guard the
// tool runs the file under refuses the file before its first store.
bool CopyFromView(const FileView& view, std::size_t offset, void* destination, std::size_t count) {
    if (view.bytes == nullptr) {
        return ReadBytesAt(view.file, offset, destination, static_cast<DWORD>(count)) != FALSE;
    }
    auto* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = view.bytes + offset;
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
    return true;
}

namespace {

ULONG_PTR PageSize() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
}

}  // namespace

BOOL StoresWouldFit(const FileView& view, std::size_t offset, std::size_t length) {
    if (length == 0 || view.file == INVALID_HANDLE_VALUE) {
        return TRUE;
    }
    // From the start of the page the first byte lies on, as the pages are
    // made ready.
    const ULONGLONG first = offset & ~static_cast<ULONGLONG>(PageSize() - 1);
    const ULONGLONG needed = BytesToAllocate(view.file, first, offset + length);
    if (needed > 0 && !RoomFor(view.file, needed)) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

bool MakeReadyForWriting(const FileView& view, std::size_t offset, std::size_t length) {
    if (length == 0) {
        return true;
    }
    if (view.bytes == nullptr) {
        // Nothing mapped: the writes find their own room.
        return StoresWouldFit(view, offset, length) != FALSE;
    }
    const ULONG_PTR page = PageSize();
    const auto base = reinterpret_cast<ULONG_PTR>(view.bytes);
    const ULONG_PTR begin = (base + offset) & ~(page - 1);
    const ULONG_PTR end = (base + offset + length + page - 1) & ~(page - 1);
    const HANDLE file = view.file;
    const bool known = file != INVALID_HANDLE_VALUE;
    FILETIME lastWrite;
    const bool timeKept = known && GetFileTime(file, nullptr, nullptr, &lastWrite);
    if (!StoresWouldFit(view, offset, length)) {
        return false;
    }
    PageTouch touch{reinterpret_cast<volatile unsigned char*>(begin),
                    reinterpret_cast<volatile unsigned char*>(end), page};
    if (!RunCatchingViewFaults(reinterpret_cast<void*>(begin), end - begin, TouchPages, touch)) {
        DWORD code = GetLastError();
        // Every byte is as it was; so is the time of the last write, which
        // is set back: the file is open without sharing, so nothing but the
        // tool can have written it since it was opened. The clusters the
        // touch gave a sparse file's holes stay: they hold zeros, as the
        // holes read, and are not given back.
        if (timeKept) {
            SetFileTime(file, nullptr, nullptr, &lastWrite);
        }
        // Some systems report a page the disk had no room for as a plain
        // access violation (wine, whatever the file system's reason): a
        // volume without room for the pages touched names the cause.
        if (known && code == ERROR_NOACCESS && !RoomFor(file, end - begin)) {
            code = ERROR_DISK_FULL;
        }
        SetLastError(code);
        return false;
    }
    return true;
}

BOOL FlushStores(const FileView& view) {
    // The view's pages go to the file, then the file's buffers to the disk:
    // only then does a disk or share that cannot take them say so.
    if (view.bytes == nullptr) {
        return FlushFileBuffers(view.file);
    }
    return FlushViewOfFile(view.bytes, view.size) && FlushFileBuffers(view.file);
}
