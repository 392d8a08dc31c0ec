// The calls that carry names, on Windows: UTF-8 inside the tool, UTF-16 at
// the system's edge. The ANSI calls would hand the tool each name in the
// user's code page, with look-alikes put in for the characters it lacks
// (a fullwidth letter for the plain one, a division slash for a separator)
// and question marks, which are wildcards, for the rest: another file than
// the one the user named would be opened.
#include "platform/utf8_calls.h"

#include "platform/paths.h"
#include "platform/windows/long_name_match.h"
#include "platform/windows/utf8_encoding.h"

namespace {

constexpr DWORD kWideCapacity = WidePathCapacity;
// Room for "\\?\UNC\" in front of a path made absolute.
constexpr DWORD kPrefixRoom = 8;
// Bytes of UTF-8 turned into UTF-16 at a time on the way to a console.
constexpr DWORD kConsoleChunk = 1024;

// One path is converted at a time: the tool has one thread, and every call
// below is done with these before it returns. Too large for the stack.
WCHAR typedPath[kWideCapacity];
WCHAR directoryPart[kWideCapacity];
WCHAR systemPath[kPrefixRoom + kWideCapacity];
WIN32_FIND_DATAW findData;
// The last part of the pattern being searched, which every match's long
// name must match. One search at a time, as the tool walks one pattern.
WCHAR searchName[LongNamePatternLimit];

DWORD Length(const WCHAR* text) {
    DWORD length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

bool StartsWith(const WCHAR* text, const WCHAR* start) {
    for (; *start != 0; ++text, ++start) {
        if (*text != *start) {
            return false;
        }
    }
    return true;
}

void CopyUnits(WCHAR* to, const WCHAR* from, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

bool IsSeparator(WCHAR unit) {
    return unit == L'\\' || unit == L'/';
}

bool IsLetter(WCHAR unit) {
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

bool IsDotName(const WCHAR* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// UTF-8 to UTF-16, exactly. False with the system's code for a failed
// conversion pending when the text is not UTF-8 (a lone surrogate that
// EncodeUtf8 wrote among them), or ERROR_FILENAME_EXCED_RANGE when it is
// longer than any path.
bool ToWide(LPCSTR text, WCHAR* wide, DWORD capacity) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide,
                            static_cast<int>(capacity)) != 0) {
        return true;
    }
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    return false;
}

// The path as the wide calls must be given it: absolute, and with the
// prefix that lifts the limit of 260 characters and stops the system from
// rewriting the name (dropping a trailing dot or blank, taking it for a
// device). Only the directory part is made absolute; the last name, the
// pattern or the name a match came with, goes to the system as it is.
// Null with the code pending when that cannot be done.
const WCHAR* ToSystemPath(LPCSTR path) {
    if (!ToWide(path, typedPath, kWideCapacity)) {
        return nullptr;
    }
    // Already in the system's own form.
    if (StartsWith(typedPath, L"\\\\?\\") || StartsWith(typedPath, L"\\\\.\\") ||
        StartsWith(typedPath, L"\\??\\")) {
        return typedPath;
    }
    const DWORD length = Length(typedPath);
    DWORD nameStart = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (IsSeparator(typedPath[i])) {
            nameStart = i + 1;
        }
    }
    // "C:name" names a file in the current directory of drive C.
    if (nameStart == 0 && IsLetter(typedPath[0]) && typedPath[1] == L':') {
        nameStart = 2;
    }
    if (nameStart == 0) {
        CopyUnits(directoryPart, L".", 2);
    } else {
        CopyUnits(directoryPart, typedPath, nameStart);
        directoryPart[nameStart] = 0;
    }
    WCHAR* absolute = systemPath + kPrefixRoom;
    DWORD absoluteLength = GetFullPathNameW(directoryPart, kWideCapacity, absolute, nullptr);
    if (absoluteLength == 0) {
        return nullptr;
    }
    const DWORD nameLength = length - nameStart;
    if (absoluteLength + 1 + nameLength + 1 > kWideCapacity) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (nameLength != 0 && !IsSeparator(absolute[absoluteLength - 1])) {
        absolute[absoluteLength++] = L'\\';
    }
    CopyUnits(absolute + absoluteLength, typedPath + nameStart, nameLength + 1);
    if (StartsWith(absolute, L"\\\\?\\") || StartsWith(absolute, L"\\\\.\\")) {
        return absolute;
    }
    if (StartsWith(absolute, L"\\\\")) {
        // \\server\share\... becomes \\?\UNC\server\share\...
        WCHAR* prefixed = absolute + 2 - kPrefixRoom;
        CopyUnits(prefixed, L"\\\\?\\UNC\\", kPrefixRoom);
        return prefixed;
    }
    WCHAR* prefixed = absolute - 4;
    CopyUnits(prefixed, L"\\\\?\\", 4);
    return prefixed;
}

// Whether two units are one letter to the file system, which ignores case
// by its own table, the one this comparison uses.
bool SameLetter(WCHAR a, WCHAR b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// Keeps the pattern's last part for the search. False with the code pending
// when the pattern names no files: a last part that is empty, . or .. is a
// folder, which the system would search for itself and hand back by its own
// name, and that name put behind the typed folder part names a file inside
// it. Refused as the POSIX layer refuses it, as nothing found.
bool TakeSearchName(LPCSTR pattern) {
    // The last part as the core reads it (DirectoryPartLength), since a
    // match's name is put in its place. Longer than any name, it does not
    // fit and is refused as too long.
    if (!ToWide(pattern + DirectoryPartLength(pattern), searchName, LongNamePatternLimit)) {
        return false;
    }
    if (searchName[0] == 0 || IsDotName(searchName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

// Whether the entry found is a match: not the folder itself or its parent,
// which Windows lists for patterns such as *, and not a file that matched
// only through its 8.3 short name ("*.bmp" finds "sprites.bmp~" as
// SPRITE~1.BMP), which the user never named.
bool IsMatchByLongName() {
    return !IsDotName(findData.cFileName) &&
           MatchesLongName(searchName, findData.cFileName, SameLetter);
}

// The name the search found, as UTF-8. It always fits: a name is at most
// 255 units.
bool TakeFoundName(FoundFile* found) {
    return EncodeUtf8(findData.cFileName, Length(findData.cFileName), found->cFileName,
                      FoundNameCapacity) >= 0;
}

// Past every entry that is not a match. False, with the code FindNextFileW
// left, when nothing else follows.
bool SkipNonMatches(HANDLE search) {
    while (!IsMatchByLongName()) {
        if (!FindNextFileW(search, &findData)) {
            return false;
        }
    }
    return true;
}

}  // namespace

LPCSTR GetCommandLineUtf8() {
    static LPSTR line = nullptr;
    if (line != nullptr) {
        return line;
    }
    const WCHAR* wide = GetCommandLineW();
    const DWORD length = Length(wide);
    // A UTF-16 unit takes at most three bytes of UTF-8.
    const DWORD capacity = length * 3 + 1;
    LPSTR copy = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), 0, capacity));
    if (copy == nullptr || EncodeUtf8(wide, length, copy, capacity) < 0) {
        // Read as a command line without parameters: the usage is shown.
        static char empty[1] = {0};
        return empty;
    }
    line = copy;
    return line;
}

HANDLE FindFirstFileUtf8(LPCSTR pattern, FoundFile* found) {
    if (!TakeSearchName(pattern)) {
        return INVALID_HANDLE_VALUE;
    }
    const WCHAR* path = ToSystemPath(pattern);
    if (path == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE search = FindFirstFileW(path, &findData);
    if (search == INVALID_HANDLE_VALUE) {
        return search;
    }
    DWORD failure = NO_ERROR;
    if (!SkipNonMatches(search)) {
        // Only . and .., or short names alone, matched: nothing did.
        failure = GetLastError() == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : GetLastError();
    } else if (!TakeFoundName(found)) {
        failure = ERROR_FILENAME_EXCED_RANGE;
    }
    if (failure != NO_ERROR) {
        FindClose(search);
        SetLastError(failure);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FindNextFileUtf8(HANDLE search, FoundFile* found) {
    if (!FindNextFileW(search, &findData) || !SkipNonMatches(search)) {
        return FALSE;
    }
    if (!TakeFoundName(found)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateFileUtf8(LPCSTR path, DWORD access, DWORD shareMode,
                      LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                      HANDLE templateFile) {
    const WCHAR* systemName = ToSystemPath(path);
    if (systemName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(systemName, access, shareMode, security, disposition, attributes,
                       templateFile);
}

DWORD FormatMessageUtf8(DWORD flags, LPCVOID source, DWORD code, DWORD language, LPSTR buffer,
                        DWORD capacity, va_list* arguments) {
    WCHAR text[1024];
    const DWORD length =
        FormatMessageW(flags, source, code, language, text, sizeof text / sizeof text[0],
                       arguments);
    if (length == 0) {
        return 0;
    }
    const int bytes = EncodeUtf8(text, length, buffer, capacity);
    return bytes < 0 ? 0 : static_cast<DWORD>(bytes);
}

BOOL WriteTextUtf8(HANDLE output, LPCSTR text, DWORD count, LPDWORD written) {
    *written = 0;
    DWORD mode = 0;
    const bool console = GetConsoleMode(output, &mode) != FALSE;
    while (*written < count) {
        DWORD piece = count - *written;
        if (piece > kConsoleChunk) {
            piece = kConsoleChunk;
            // Never between the bytes of one character.
            while (piece > 1 &&
                   (static_cast<unsigned char>(text[*written + piece]) & 0xC0u) == 0x80u) {
                --piece;
            }
        }
        char bytes[kConsoleChunk];
        for (DWORD i = 0; i < piece; ++i) {
            bytes[i] = text[*written + i];
        }
        DWORD done = 0;
        if (console) {
            // The console shows characters, whatever its code page.
            WCHAR wide[kConsoleChunk];
            const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(piece),
                                                  wide, kConsoleChunk);
            DWORD unitsWritten = 0;
            if (units == 0 ||
                !WriteConsoleW(output, wide, static_cast<DWORD>(units), &unitsWritten, nullptr)) {
                return FALSE;
            }
            done = piece;
        } else {
            ReplaceLoneSurrogates(bytes, piece);
            if (!WriteFile(output, bytes, piece, &done, nullptr) || done != piece) {
                *written += done;
                return FALSE;
            }
        }
        *written += done;
    }
    return TRUE;
}
