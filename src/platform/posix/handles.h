// The objects behind this layer's HANDLEs: a small fixed table, so that
// opening a file costs no allocation and a stale or foreign handle is caught.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "platform/win32_subset.h"

enum class ObjectKind { Free, Stream, File, Mapping, View, Search, Folder };

struct SearchState;

struct LayerObject {
    ObjectKind kind;
    int fd;                  // Stream, File, Mapping, View, Folder: the descriptor used
                             // (-1 for a File found in a folder only its owner changes)
    bool writable;           // Mapping, View
    std::uint64_t size;      // Mapping: file size; View: mapped length
    void* address;           // View: first mapped byte
    SearchState* search;     // Search: the sorted matches
    // File: what its open measured (fstat), kept as it was: the file's
    // identity and kind, and its size and times when it was opened, which
    // MeasureOpenFile and CreateFileMappingA answer with whenever they are
    // asked. Folder: its measure when the search opened it.
    bool measured = false;
    struct stat status {};
    // File: when it was born (statx), in 100 ns units, 0 where the file
    // system does not say; with device and inode it tells a file from a new
    // one made in the inode of a deleted one. And its attribute flags
    // (append-only, immutable), which refuse an open for writing.
    std::uint64_t born = 0;
    std::uint64_t attributes = 0;
    // File opened by OpenMatchUtf8: it reads and writes nothing (an O_PATH
    // descriptor, or none where only the folder's owner may change it);
    // folder and name say where it was found, for ReOpenFile to open it by
    // name where there is no descriptor or /proc cannot reopen it.
    bool pathOnly = false;
    // File opened alone (share mode 0) and held so by a write lease: no
    // other process has it open, and any that asks waits until it is
    // closed (write_lease.h). False where no lease could be had.
    bool heldAlone = false;
    int folder = -1;
    char name[256] = {};
    // Folder: someone other than its owner (the user running the tool, or
    // root) may add, rename or remove its entries; and opening a file of it
    // for writing may itself change the file (see LookBeforeWriting).
    bool othersMayChange = true;
    bool writingActs = true;
    // Folder: a signal the tool catches may interrupt a call on its files
    // (see interrupts.cpp); true where not known.
    bool signalsInterruptCalls = true;
};

// A free object of the given kind, or null with the error code set.
LayerObject* AcquireObject(ObjectKind kind);
void ReleaseObject(LayerObject* object);

// The object behind a handle, or null; the error code is left alone.
LayerObject* ObjectOf(HANDLE handle);

// The object behind a handle when it is of the given kind, or null with the
// error code set to "bad file descriptor".
LayerObject* ObjectOfKind(HANDLE handle, ObjectKind kind);

// The View object whose mapping starts at this address, or null.
LayerObject* ViewAt(const void* address);

HANDLE HandleOf(LayerObject* object);

// The handle of standard stream 0, 1 or 2, or INVALID_HANDLE_VALUE once it
// has been closed.
HANDLE StreamHandle(int fd);

// Records errno as the pending error code.
void SetLastErrorFromErrno();

// Reads up to count bytes at offset (or, with a negative offset, from where
// the file stands), across short reads and interrupted calls: the bytes
// read, fewer only where the file ends, or -1 with errno set.
std::int64_t ReadAll(int fd, void* destination, std::size_t count, std::int64_t offset);
