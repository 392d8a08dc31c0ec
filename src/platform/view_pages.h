// Reading and writing a file through its mapped view costs page faults, and
// stores can fail where reads do not. These calls let the engine read a
// file's headers without touching its pages, and find out, before the first
// store, whether the pages it will write can be written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32_api.h"

// What the system tells of a file beyond its size: on POSIX its stat (its
// blocks, times and device), which the calls on its view measure its room
// and give back its time by; nothing more on Windows.
#ifdef _WIN32
struct SystemMeasure {
    FILETIME lastWrite;
};
#else
#include <sys/stat.h>
using SystemMeasure = struct stat;
#endif

// What the system measured of a file when the caller opened it, held by the
// caller and handed, with the view, to the calls that need it: no call
// takes it from behind the handle, so none depends on which came before.
struct FileMeasure {
    DWORD size;
    DWORD sizeHigh;
    SystemMeasure system;
};

// Fills measure for the open file: TRUE, or FALSE with the code pending. On
// POSIX it is what the open itself measured (ReOpenFile looks at the file
// it opens), the same whenever it is asked; on Windows the size now.
BOOL MeasureOpenFile(HANDLE file, FileMeasure* measure);

// Whether the open file is still as it was measured when it was opened:
// its size, and its change time (POSIX) or last write (Windows), which any
// write moves. TRUE; or FALSE with ERROR_FILE_INVALID pending when another
// program changed it since (one that takes no lock, where the tool could
// not hold the file alone: what was read of it may then be parts of two
// versions), or with the code of a measure that failed.
BOOL StillAsMeasured(HANDLE file, const FileMeasure& measure);

// How the rows of a file are read and written.
enum class RowsWay {
    ThroughView,    // a view of the whole file, stored to in place
    ThroughBuffer,  // band by band: read into a buffer, mirrored, written back
};

// Which way the rows of the open file go, for the file as it was measured
// when it was opened: the one place that decides it, and says why. Windows
// maps every file. On POSIX a buffer wins wherever a page of a mapping
// costs more to touch than its bytes cost to copy, which is almost
// everywhere; the view stays where the file lies on huge pages, and on file
// systems that write every changed block anew, whose page faults reserve
// each page's room before the first store where a write would find a full
// disk midway.
RowsWay WayForRows(HANDLE file, const FileMeasure& measure);

// Reads exactly count bytes at offset of the open file: TRUE, or FALSE with
// the system's code pending, also when the file ends first (it was cut
// short since it was measured).
BOOL ReadBytesAt(HANDLE file, std::uint64_t offset, void* destination, DWORD count);

// Writes all count bytes at offset of the open file, however many calls
// that takes: TRUE, or FALSE with the system's code pending. A write that
// fails or stops short is never taken for success; some of the bytes may
// have reached the file then.
BOOL WriteBytesAt(HANDLE file, std::uint64_t offset, const void* source, DWORD count);

// Whether the tool may go on writing the file it holds alone: FALSE, with
// ERROR_SHARING_VIOLATION pending, once another program that asked for the
// file has waited for it as long as the system lets a holder keep it (on
// POSIX half the lease's break time); the tool then lets go before its next
// write rather than have the system let the other program in midway. On
// Windows another program's open is refused, never kept waiting: TRUE.
BOOL MayGoOnWriting(HANDLE file);

// A view of a whole file as the tool maps it, handed to each call that
// works on it: file is the handle the file was opened with, or
// INVALID_HANDLE_VALUE for memory that maps no file (then the calls work on
// the memory alone); bytes its first byte, or null for a file whose rows go
// through a buffer (nothing is mapped: the calls read the file itself, and
// make nothing ready but its room); size its length; measure the file's
// measure when it was opened (null for memory).
struct FileView {
    HANDLE file;
    unsigned char* bytes;
    DWORD size;
    const FileMeasure* measure = nullptr;
};

// Copies count bytes from offset in the view to destination, as a memcpy
// would, but without faulting the view's pages in where the system can read
// the file itself: a page read through the view is mapped read-only, and
// making it writable afterwards costs more than the read. Bytes that the
// file no longer holds read as zero. Returns true, or false with the
// system's code pending when the file cannot be read (a failing disk):
// nothing of it is then known, and nothing has been written.
bool CopyFromView(const FileView& view, std::size_t offset, void* destination, std::size_t count);

// Makes the length bytes from offset in the view ready to be stored to, and
// nothing outside the pages they lie on: a hole in a sparse file needs a
// block the disk may not have, and a page past a file cut short since it
// was mapped has nothing behind it. Returns true, or false with the error
// code pending when some of them cannot be written; nothing in the file has
// changed then.
bool MakeReadyForWriting(const FileView& view, std::size_t offset, std::size_t length);

// Whether the disk has room for what MakeReadyForWriting would take for
// these bytes, measured as it measures, without taking anything or
// touching a page (a dry run): TRUE, or FALSE with the system's code for a
// full disk pending. What the file system alone knows (a quota it keeps,
// a disk that fails) shows only when the room is taken.
BOOL StoresWouldFit(const FileView& view, std::size_t offset, std::size_t length);

// Makes the stores made through the view reach its file, where the system
// would write them back later without telling anyone whether it could.
// Returns TRUE, or FALSE with the code pending. On Windows the view and the
// file's buffers are flushed. On POSIX it does nothing more: closing the
// file reports what the file systems that keep such errors for it report
// (FUSE, NFS, SMB), and a flush of its own would cost every file a wait for
// the disk.
BOOL FlushStores(const FileView& view);
