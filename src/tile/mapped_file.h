// One bitmap file, opened without sharing and mapped for reading and writing.
#pragma once

#include "platform/win32_api.h"

struct MappedFile {
    HANDLE file;
    HANDLE mapping;
    unsigned char* view;  // the whole file; stores reach the file
    DWORD size;           // bytes in the file
};

// Opens and maps the file at path. Returns true with mapped filled in, or
// false after reporting the failure, with nothing left open: with the failed
// call's code, or the tool's own for a file of 4 GiB or more
// (ERROR_FILE_TOO_LARGE) or one that changed while it was opened
// (ERROR_FILE_INVALID).
bool OpenMappedFile(const char* path, MappedFile* mapped);

// Releases the view, the mapping and the file, in that order.
void CloseMappedFile(MappedFile* mapped);
