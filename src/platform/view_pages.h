// Reading and writing a file through its mapped view costs page faults, and
// stores can fail where reads do not. These calls let the engine read a
// file's headers without touching its pages, and find out, before the first
// store, whether the pages it will write can be written.
#pragma once

#include <cstddef>

#include "platform/win32_api.h"

// What the system tells of a file beyond its size: on POSIX its stat (its
// blocks, times and device), which the calls on its view measure its room
// and give back its time by; nothing more on Windows.
#ifdef _WIN32
struct SystemMeasure {};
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

// A view of a whole file as the tool maps it, handed to each call that
// works on it: file is the handle the file was opened with, or
// INVALID_HANDLE_VALUE for memory that maps no file (then the calls work on
// the memory alone); bytes its first byte; size its length; measure the
// file's measure when it was opened (null for memory).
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
