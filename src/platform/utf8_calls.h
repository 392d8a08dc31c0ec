// The system calls that carry a file name, the command line or a text for
// people, in the form the tool makes them: every name and text is UTF-8.
//
// Each fails as the Win32 call it stands for fails, with the error code
// pending for the caller to report.
//
// On Windows these convert at the system's edge and make the wide-character
// calls, so that a name is never replaced by a look-alike or by question
// marks (which are wildcards), whatever the user's code page. On POSIX a name
// is bytes and passes through unchanged.
#pragma once

#include "platform/win32_api.h"

// Bytes a match's bare name may take in UTF-8, terminator included: a
// Windows name of 255 UTF-16 units takes at most 765 bytes, a Linux name 255.
constexpr unsigned FoundNameCapacity = 1024;

struct FoundFile {
    char cFileName[FoundNameCapacity];
};

// The process's command line, as UTF-8. It lives until the process ends.
LPCSTR GetCommandLineUtf8();

// A search over one folder: the system's search, and the folder itself,
// opened when the search starts and held until it is closed. Every match is
// opened in the folder held, never by a path rebuilt from the pattern's
// text, so a folder renamed or replaced by a link meanwhile (by another
// user, in a folder others can write) sends no store anywhere else. Links
// in the pattern's folder part are followed once, when the search starts.
struct FolderSearch {
    HANDLE find;    // the matching names
    HANDLE folder;  // the folder they are opened in
};

// The first match of the wildcard pattern and then the next ones, each by
// its bare name. FindFirstMatchUtf8 returns false with the code pending when
// nothing matches or the pattern cannot be searched, and then holds
// nothing; FindNextMatchUtf8 returns FALSE when no match is left, with
// ERROR_NO_MORE_FILES pending, or when the search failed midway, with its
// code pending. A directory's entries for itself and its parent (. and ..)
// are never yielded: a pattern that matches only those matches nothing. A
// last part without wildcards names
// one entry, on Windows also by its 8.3 short name (yielded by its long
// name); a last part holding a colon (a stream) is refused as an invalid
// name on Windows.
bool FindFirstMatchUtf8(LPCSTR pattern, FolderSearch* search, FoundFile* found);
BOOL FindNextMatchUtf8(const FolderSearch& search, FoundFile* found);
void CloseFolderSearch(const FolderSearch& search);

// Opens the match of that bare name in the search's folder without
// following it and without acting on it: the handle reads and writes
// nothing. It tells the file's identity (GetFileInformationByHandle), and
// ReOpenFile gives the handles that read and write the very same file,
// whatever happens to the name meanwhile. Refused, with the code pending:
// a symbolic link, or on Windows a reparse point that stands for another
// name (link, junction, mount point) or a name that the system resolved to
// another entry than itself of the folder held, with FoundLinkError; a directory, a device or
// a pipe, which is never opened for reading or writing since opening one
// may already act on it.
// The handle is used while its search is open. path: the pattern's folder
// part with the name, as the user sees it;
// Windows opens that (its folder cannot be moved while it is held), POSIX
// the name in the folder held.
HANDLE OpenMatchUtf8(const FolderSearch& search, LPCSTR name, LPCSTR path);

// The match (OpenMatchUtf8's) opened again with the access and share mode
// asked for, as ReOpenFile opens it, and checked to be the very file the
// match holds before anything is read: on Windows by volume serial and file
// index, since a system may open the path again (wine does) and meet
// another file put in its place; that one is closed and refused with
// ERROR_FILE_INVALID. On POSIX the layer opens what the match's descriptor
// holds, or checks the file it opened by name.
HANDLE ReOpenMatch(HANDLE match, DWORD access, DWORD shareMode);

// Whether the user may open the match for writing, as far as that can be
// told without doing it (a dry run): TRUE, or FALSE with the code an open
// for writing would give (no permission, a read-only file or disk) pending.
BOOL MayWriteFile(HANDLE match);

// Whether the match must be checked through a read-only open before it is
// opened for writing: where an open for writing is itself a change of the
// file, or may be (an overlay file system copies the file up into its
// writable layer; network and FUSE file systems pass the open on), or that
// cannot be told. Not on Linux's local disk and memory file systems, where
// the open for writing changes nothing and the checks are made on it; on
// Windows always.
bool LookBeforeWriting(const FolderSearch& search, HANDLE match);

// The system's text for the code, in UTF-8, ended by CR LF, written to
// buffer when it fits in capacity bytes with its terminator; returns its
// length in bytes, or 0. As FormatMessage with FORMAT_MESSAGE_FROM_SYSTEM.
DWORD FormatMessageUtf8(DWORD flags, LPCVOID source, DWORD code, DWORD language, LPSTR buffer,
                        DWORD capacity, va_list* arguments);

// Writes count bytes of UTF-8 text to an output handle: to a console as the
// characters they stand for, whatever the console's code page; to a file or
// a pipe as they are. written gets the bytes taken.
BOOL WriteTextUtf8(HANDLE output, LPCSTR text, DWORD count, LPDWORD written);

// Whether a write to the output may keep the run waiting on someone: a
// console or terminal, a pipe, a socket. A file on a disk and the null
// device take what they are given at once; the tool gathers its lines for
// them and writes many in one call.
bool OutputMayWait(HANDLE output);
