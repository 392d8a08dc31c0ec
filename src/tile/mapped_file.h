// One bitmap file, opened and mapped: for reading, to check it, and then,
// once it has passed, without sharing for reading and writing.
#pragma once

#include <cstdint>

#include "platform/view_pages.h"
#include "platform/win32_api.h"
#include "tile/job.h"

struct MappedFile {
    HANDLE file;
    HANDLE mapping;       // null where nothing is mapped
    unsigned char* view;  // the whole file, stores reach the file; null where the
                          // rows go through a buffer (OpenSheet)
    DWORD size;           // bytes in the file
    FileMeasure measure;  // the file as it was opened, for the calls on its view
};

// Opens the file that match holds (OpenMatchUtf8) again, alone (a file
// another program holds is refused), and maps it: read only (a dry run), or
// writable, nobody else may open it until it is released, and stores reach
// the file. path is the name to report it
// by. Returns true with mapped filled in, or false after reporting the
// failure, with nothing left open: with the failed call's code, or the
// tool's own for a file of 4 GiB or more (ERROR_FILE_TOO_LARGE) or one that
// changed while it was opened (ERROR_FILE_INVALID). A read-only open never
// changes the file, nor on an overlay file system copies it up.
bool OpenMappedFile(HANDLE match, const char* path, bool writable, MappedFile* mapped);

// As OpenMappedFile, but maps the file only where its rows go through a view
// (WayForRows): elsewhere view and mapping are null, and the file is read
// and written through the handle. An empty file is mapped either way, to
// be refused with the system's reason.
bool OpenSheet(HANDLE match, const char* path, bool writable, MappedFile* mapped);

// Opens the file that match holds again to read it alone (a file another
// program holds is refused, and one that asks for it meanwhile waits), as a
// mirrored copy's source: never mapped, its bytes read through the handle.
// As OpenSheet otherwise.
bool OpenSheetToCopy(HANDLE match, const char* path, MappedFile* mapped);

// Whether the open file still has the size it was measured at: true, or
// false with the code pending, the measure's own or, for another size,
// ERROR_FILE_INVALID (another program that ignores the locks cut it short
// or made it longer).
bool StillOfSize(HANDLE file, DWORD size);

// Whether the open file (read-only will do) passes the checks, by its
// headers read from it: true, or false after reporting the refusal or the
// failure as OpenMappedFile and FlipTiles would report it.
bool HeadersPass(HANDLE file, const Job& job);

// Releases the view, the mapping and the file, in that order (those there
// are), each even when an earlier one failed. stored: the file was written;
// its stores are flushed first (FlushStores), so that a failure to write
// them back is known. Returns true, or false with the code of the first
// failure pending: a file system that writes the stores back only now (a
// share, a FUSE file system) says here that it could not, and the file may
// be partly mirrored.
bool CloseMappedFile(MappedFile* mapped, bool stored);

// The view with the file it maps, as the calls that work on it take it.
inline FileView ViewOf(const MappedFile& mapped) {
    return {mapped.file, mapped.view, mapped.size, &mapped.measure};
}
