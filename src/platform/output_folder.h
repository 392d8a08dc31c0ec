// The folder mirrored copies are written into, and the copies themselves:
// each is made as a new file of the tool's own beside its final name, and
// put in that name's place in one step once it is whole, so an interrupted
// or failing run leaves there the old file or the new one, never half of
// one. Nothing else in the folder is opened for writing, and no entry of it
// is ever followed: a link or a FIFO standing where a copy goes is replaced
// by the copy, never written through.
//
// Names are UTF-8, as in utf8_calls.h; each call fails as the Win32 call it
// stands for fails, with the error code pending for the caller to report.
#pragma once

#include "platform/win32_api.h"

// The folder, opened when the run starts and held until it ends: on Windows
// it can then be neither renamed, moved nor deleted; on POSIX every name is
// made in the folder opened, whatever happens to its path meanwhile.
struct OutputFolder {
    HANDLE folder;
    const char* path;  // as the user typed it, for messages and for Windows' paths
};

// Bytes a copy's name in the folder may take, terminator included.
constexpr unsigned CopyNameCapacity = 64;

// Opens the folder the user named: true, or false with the code pending
// when it is not there, is no folder, or (where it can be told without
// writing, on POSIX) the user may not make files in it.
bool OpenOutputFolderUtf8(const char* path, OutputFolder* output);
void CloseOutputFolder(const OutputFolder& output);

// What stands at name in the folder, looked at without following it and
// without acting on it. True with *file a handle that reads and writes
// nothing (it tells the file's identity) where a regular file stands there,
// or INVALID_HANDLE_VALUE where nothing does or where what does is replaced
// by a copy without being opened (a link, a FIFO, a device); false, with
// the code pending, where what stands there cannot be replaced by a file (a
// folder) or cannot be looked at.
bool LookAtOutputUtf8(const OutputFolder& output, const char* name, HANDLE* file);

// Makes a new, empty file in the folder under a name no entry has (a
// hidden one of the tool's own, in copyName), opened for reading and
// writing and held alone: the handle, or INVALID_HANDLE_VALUE with the code
// pending. The file is readable and writable as a new file the user makes.
HANDLE CreateCopyUtf8(const OutputFolder& output, char (&copyName)[CopyNameCapacity]);

// Makes the copy's bytes reach the disk, closes it and gives it name,
// replacing in one step whatever entry had that name (a file, a link, a
// FIFO: never followed); on POSIX a file it replaces gives it its
// permission bits, as cp keeps them (on Windows the system refuses to
// replace a read-only file). TRUE; or FALSE with the code pending, the copy
// removed and whatever had the name left as it was. On POSIX the entry is
// checked to be the copy afterwards: in a folder that others may change
// and that keeps no one from renaming another's files, another program may
// have put a file of its own under the copy's name; that is
// ERROR_FILE_INVALID (the copy is then gone, and so is what had the name).
BOOL PutCopyInPlaceUtf8(const OutputFolder& output, HANDLE copy, const char* copyName,
                        const char* name);

// Closes the copy and removes it: the folder is as it was.
void DiscardCopyUtf8(const OutputFolder& output, HANDLE copy, const char* copyName);
