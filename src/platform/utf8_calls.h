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

// The first match of the wildcard pattern and then the next ones, each by
// its bare name; as FindFirstFile and FindNextFile, closed with FindClose.
// A directory's entries for itself and its parent (. and ..) are never
// yielded: a pattern that matches only those matches nothing.
HANDLE FindFirstFileUtf8(LPCSTR pattern, FoundFile* found);
BOOL FindNextFileUtf8(HANDLE search, FoundFile* found);

// Opens the file at path; as CreateFile. A path of any length the system can
// hold is taken. A name that no file can have (on Windows, UTF-8 that has no
// UTF-16 form) is refused with the system's code for a failed conversion.
HANDLE CreateFileUtf8(LPCSTR path, DWORD access, DWORD shareMode,
                      LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                      HANDLE templateFile);

// The system's text for the code, in UTF-8, ended by CR LF, written to
// buffer when it fits in capacity bytes with its terminator; returns its
// length in bytes, or 0. As FormatMessage with FORMAT_MESSAGE_FROM_SYSTEM.
DWORD FormatMessageUtf8(DWORD flags, LPCVOID source, DWORD code, DWORD language, LPSTR buffer,
                        DWORD capacity, va_list* arguments);

// Writes count bytes of UTF-8 text to an output handle: to a console as the
// characters they stand for, whatever the console's code page; to a file or
// a pipe as they are. written gets the bytes taken.
BOOL WriteTextUtf8(HANDLE output, LPCSTR text, DWORD count, LPDWORD written);
