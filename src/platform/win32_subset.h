// The Win32 calls, types and constants the tool uses, provided over POSIX.
// Every layer sees these through win32_api.h on POSIX, as it sees
// <windows.h> on Windows; platform/posix implements them.
//
// Only what the tool relies on is here, with the meaning the tool relies on:
// error codes are errno values, so the system's own texts describe them; the
// values of the flags are those of Win32, so the core passes the same numbers
// on both systems.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define WINAPI

typedef int BOOL;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef std::size_t SIZE_T;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFFu))

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_SHARE_READ 0x1u

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0xF001Fu

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(primary, sub) ((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))

// Error codes: this layer's codes are errno values.
#define NO_ERROR 0u
#define ERROR_FILE_TOO_LARGE static_cast<DWORD>(EFBIG)
#define ERROR_FILENAME_EXCED_RANGE static_cast<DWORD>(ENAMETOOLONG)
#define ERROR_INVALID_NAME static_cast<DWORD>(EINVAL)
#define ERROR_GEN_FAILURE static_cast<DWORD>(EIO)
#define ERROR_NOT_ENOUGH_MEMORY static_cast<DWORD>(ENOMEM)
// A search that has yielded every match (a search here never fails after
// its first match: the folder is read whole when it starts).
#define ERROR_NO_MORE_FILES static_cast<DWORD>(ENOENT)
// Another program holds the file (on Windows, open without sharing; here,
// an flock or a record lock on it). Not an errno value: the errno of a
// refused lock reads "Resource temporarily unavailable", which tells a
// user nothing, so this layer has a code and a text of its own for it.
#define ERROR_SHARING_VIOLATION static_cast<DWORD>(0x20000020u)
// A file found by a descriptor that neither /proc nor the file system's
// handle can open again as the very file it holds (no /proc mounted, and no
// right to open by handle): opened by its name instead, it could be a
// device or a FIFO put in its place. Not an errno value either.
#define ERROR_NO_SAFE_REOPEN static_cast<DWORD>(0x20000021u)
// Windows: the opened file is no longer what it was; here, a file that
// changed between being measured and being mapped.
#define ERROR_FILE_INVALID static_cast<DWORD>(ESTALE)

// A time in 100 ns units since 1601, as Windows counts.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// What GetFileInformationByHandle tells of an open file; here only what
// tells one file from another: the device it lies on (its number folded to
// 32 bits, as Linux encodes it), its inode, and when it was born (zero
// where the file system does not keep it): an inode is given again to a
// new file once its file is deleted.
struct BY_HANDLE_FILE_INFORMATION {
    FILETIME ftCreationTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Errors
DWORD GetLastError();
void SetLastError(DWORD code);

// Console output
HANDLE GetStdHandle(DWORD which);
BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

// Files and mappings (the calls that open one by its name are in utf8_calls.h)
// ReOpenFile: a new handle on the file an open handle holds, with the
// access and share mode asked for; flags must be 0. Opened with a share
// mode other than 0 (to look), its first measure is the original's.
HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD shareMode, DWORD flags);
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// From the file's current position, as read does; read gets the bytes.
BOOL ReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL CloseHandle(HANDLE handle);

// Process
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
[[noreturn]] void ExitProcess(UINT status);
