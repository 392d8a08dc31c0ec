// The calls that carry names, on Windows: UTF-8 inside the tool, UTF-16 at
// the system's edge. The ANSI calls would hand the tool each name in the
// user's code page, with look-alikes put in for the characters it lacks
// (a fullwidth letter for the plain one, a division slash for a separator)
// and question marks, which are wildcards, for the rest: another file than
// the one the user named would be opened.
#include "platform/utf8_calls.h"

#include "platform/paths.h"
#include "platform/windows/entry_checks.h"
#include "platform/windows/long_name_match.h"
#include "platform/windows/system_paths.h"
#include "platform/windows/utf8_encoding.h"

namespace {

constexpr DWORD kWideCapacity = WidePathCapacity;
// Room for "\\?\UNC\" in front of a path made absolute.
constexpr DWORD kPrefixRoom = 8;
// UTF-16 units a name in a folder may take.
constexpr DWORD kNameLimit = 255;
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
    // Already in the system's own form. A path that begins \\.\ (or //./)
    // is not: the system tidies it as any other (drops a trailing dot or
    // blank, so two names reach one file), and it is made \\?\ below.
    if (StartsWith(typedPath, L"\\\\?\\") || StartsWith(typedPath, L"\\??\\")) {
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
    if (StartsWith(absolute, L"\\\\?\\")) {
        return absolute;
    }
    if (StartsWith(absolute, L"\\\\.\\")) {
        absolute[2] = L'?';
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
    // A colon past the drive names a stream of a file, or nothing: never
    // a file of a folder the tool could hold.
    for (const WCHAR* unit = searchName; *unit != 0; ++unit) {
        if (*unit == L':') {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }
    return true;
}

bool HasWildcard(const WCHAR* name) {
    for (; *name != 0; ++name) {
        if (*name == L'*' || *name == L'?') {
            return true;
        }
    }
    return false;
}

bool SameName(const WCHAR* a, const WCHAR* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Whether the entry found is a match: not the folder itself or its parent,
// which Windows lists for patterns such as *, and not a file that matched
// only through its 8.3 short name ("*.bmp" finds "sprites.bmp~" as
// SPRITE~1.BMP), which the user never named. A short name typed whole
// (as dir /x shows it) does name its file, which is yielded by its long name.
bool IsMatchByLongName() {
    if (IsDotName(findData.cFileName)) {
        return false;
    }
    if (MatchesLongName(searchName, findData.cFileName, SameLetter)) {
        return true;
    }
    return !HasWildcard(searchName) && findData.cAlternateFileName[0] != 0 &&
           SameName(searchName, findData.cAlternateFileName);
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

namespace {

// The folder part of a path in the system's form (ToSystemPath's), with
// the separator that ends it, in directoryPart.
const WCHAR* FolderPartOf(const WCHAR* path) {
    const DWORD length = Length(path);
    DWORD folderEnd = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (path[i] == L'\\') {
            folderEnd = i + 1;
        }
    }
    CopyUnits(directoryPart, path, folderEnd);
    directoryPart[folderEnd] = 0;
    return directoryPart;
}

// The folder of a path in the system's form, opened and held: read along
// by others, but neither renamed, moved nor deleted while the tool holds it
// (no FILE_SHARE_DELETE). The handle, or INVALID_HANDLE_VALUE with the code
// pending.
HANDLE HoldFolderOf(const WCHAR* path) {
    const HANDLE folder =
        CreateFileW(FolderPartOf(path), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        // A folder that is not there is a path not found, as the search
        // itself says.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        }
        return folder;
    }
    // A folder on a disk: not a device's or the pipes' namespace, whose
    // "files" act when they are opened.
    if (GetFileType(folder) != FILE_TYPE_DISK) {
        CloseHandle(folder);
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

// Where an open handle's file or folder lies now on its volume, without
// the volume ("\\art\\a.bmp"), as a FILE_NAME_INFO; null with the code
// pending. Not GetFinalPathNameByHandleW: wine's stops at 260 characters.
struct NameNow {
    FILE_NAME_INFO info;
    WCHAR rest[kWideCapacity];
};
NameNow folderNow;
NameNow fileNow;

const NameNow* NameOf(HANDLE handle, NameNow* name) {
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, name, sizeof *name)) {
        return nullptr;
    }
    return name;
}

bool SameText(const WCHAR* a, const WCHAR* b, unsigned length) {
    return CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length), TRUE) ==
           CSTR_EQUAL;
}

// Whether the opened file is the entry name of the folder held, on its
// volume. Where it is not, the name led elsewhere: a link the system
// followed after all (wine shows a Linux symbolic link as the file it
// points to, and reports where that lies), or a folder swapped on the way
// (wine lets the folder held be renamed).
// The same, with the folder's path and volume asked already (folderNow
// holds the path).
bool IsEntryOfFolderAsked(HANDLE file, DWORD fileVolume, const NameNow& folderPath,
                          DWORD folderVolume, const WCHAR* name) {
    const NameNow* filePath = NameOf(file, &fileNow);
    return filePath != nullptr && folderVolume == fileVolume &&
           IsEntryPath(filePath->info.FileName, filePath->info.FileNameLength / sizeof(WCHAR),
                       folderPath.info.FileName, folderPath.info.FileNameLength / sizeof(WCHAR),
                       name, SameText);
}

bool IsEntryOf(HANDLE file, DWORD fileVolume, HANDLE folder, const WCHAR* name) {
    BY_HANDLE_FILE_INFORMATION folderInformation;
    const NameNow* folderPath = NameOf(folder, &folderNow);
    return folderPath != nullptr && GetFileInformationByHandle(folder, &folderInformation) &&
           IsEntryOfFolderAsked(file, fileVolume, *folderPath,
                                folderInformation.dwVolumeSerialNumber, name);
}

// Whether the last unit of the name is a dot or a blank.
bool EndsInDotOrBlank(const WCHAR* name) {
    const DWORD length = Length(name);
    return length != 0 && (name[length - 1] == L'.' || name[length - 1] == L' ');
}

// Whether a reparse point stands for another name, by its tag.
bool IsNameSurrogate(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
        return true;  // not known: not followed
    }
    return StandsForAnotherName(tag.FileAttributes, tag.ReparseTag);
}

// Why the match opened from the folder held is not a file to open again
// for reading and writing, or NO_ERROR. name: its last part, as opened.
DWORD RefusalOf(HANDLE file, HANDLE folder, const WCHAR* name) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return GetLastError();
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsNameSurrogate(file)) {
        return FoundLinkError;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return ERROR_NOT_SUPPORTED;
    }
    if (IsEntryOf(file, information.dwVolumeSerialNumber, folder, name)) {
        return NO_ERROR;
    }
    // A name that ends in a dot or a blank (" ", "...") is tidied away by
    // the system on its way to the file system even behind \\?\ (wine
    // does), and reaches another entry or none: not a link, a name it
    // cannot open as written.
    return EndsInDotOrBlank(name) ? ERROR_INVALID_NAME : FoundLinkError;
}

// Whether two files are one: the same volume and file index.
bool SameIndex(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Whether two handles hold one file.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           SameIndex(first, second);
}

// The match opened last (the tool holds one at a time): the folder held
// and the match's name there, which every handle opened again from it must
// still be.
struct LookedAt {
    HANDLE match;
    HANDLE folder;
    WCHAR name[kNameLimit + 1];
    WCHAR path[kPrefixRoom + kWideCapacity];  // as opened
};
LookedAt lookedAt;

// Whether the process runs under wine, which says so by an export of its
// own in ntdll. Asked once.
bool UnderWine() {
    static int known = -1;
    if (known < 0) {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        known = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr ? 1 : 0;
    }
    return known == 1;
}

// Wine opens every file by its Linux path, following a Linux link there,
// and a handle's name is where that path led a moment after the open: a
// link swapped in for the open and out again by then passes every check of
// that open, and a handle opened again keeps the name its original was
// given. So under wine the name is opened afresh this many times before
// the first write, and each open must find this very file as the folder's
// entry of that name: each is one more moment such a swap must hit. Windows
// itself stops at the link and opens the file object again, and needs none.
constexpr int kFreshLooksUnderWine = 4;

bool FreshLooksFindTheSameEntry(const BY_HANDLE_FILE_INFORMATION& opened) {
    // The folder held is asked once: each look asks only of the name.
    BY_HANDLE_FILE_INFORMATION folderInformation;
    const NameNow* folderPath = NameOf(lookedAt.folder, &folderNow);
    if (folderPath == nullptr || !GetFileInformationByHandle(lookedAt.folder, &folderInformation)) {
        return false;
    }
    for (int look = 0; look < kFreshLooksUnderWine; ++look) {
        const HANDLE again =
            CreateFileW(lookedAt.path, FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (again == INVALID_HANDLE_VALUE) {
            return false;
        }
        BY_HANDLE_FILE_INFORMATION seen;
        const bool same = GetFileInformationByHandle(again, &seen) && SameIndex(seen, opened) &&
                          IsEntryOfFolderAsked(again, seen.dwVolumeSerialNumber, *folderPath,
                                               folderInformation.dwVolumeSerialNumber,
                                               lookedAt.name);
        CloseHandle(again);
        if (!same) {
            return false;
        }
    }
    return true;
}

// Whether the folder part of path (ToSystemPath's form) still names the
// folder held. Windows lets nobody rename a folder held without
// FILE_SHARE_DELETE, but wine lets a Linux process do it, and then the
// path leads elsewhere (a folder put in its place) while the name the
// held folder reports is the one it had.
bool FolderStillNamed(const WCHAR* path, HANDLE folder) {
    const HANDLE named = CreateFileW(FolderPartOf(path), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool same = SameFile(named, folder);
    CloseHandle(named);
    return same;
}

}  // namespace

const WCHAR* SystemPathOf(LPCSTR path) {
    return ToSystemPath(path);
}

HANDLE HoldFolderOfPath(const WCHAR* path) {
    return HoldFolderOf(path);
}

bool FolderPartStillNames(const WCHAR* path, HANDLE folder) {
    return FolderStillNamed(path, folder);
}

bool FindFirstMatchUtf8(LPCSTR pattern, FolderSearch* result, FoundFile* found) {
    result->find = INVALID_HANDLE_VALUE;
    result->folder = INVALID_HANDLE_VALUE;
    if (!TakeSearchName(pattern)) {
        return false;
    }
    const WCHAR* path = ToSystemPath(pattern);
    if (path == nullptr) {
        return false;
    }
    const HANDLE folder = HoldFolderOf(path);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const HANDLE search = FindFirstFileW(path, &findData);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        CloseHandle(folder);
        SetLastError(failure);
        return false;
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
        CloseHandle(folder);
        SetLastError(failure);
        return false;
    }
    result->find = search;
    result->folder = folder;
    return true;
}

BOOL FindNextMatchUtf8(const FolderSearch& search, FoundFile* found) {
    if (!FindNextFileW(search.find, &findData) || !SkipNonMatches(search.find)) {
        return FALSE;
    }
    if (!TakeFoundName(found)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return TRUE;
}

void CloseFolderSearch(const FolderSearch& search) {
    FindClose(search.find);
    CloseHandle(search.folder);
}

HANDLE OpenMatchUtf8(const FolderSearch& search, LPCSTR, LPCSTR path) {
    // By the path the search went by: the folder held cannot be renamed,
    // moved or deleted meanwhile, and where a system lets it be all the
    // same, the entry is checked to lie in it.
    const WCHAR* systemName = ToSystemPath(path);
    if (systemName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    const WCHAR* name = systemName;
    for (const WCHAR* unit = systemName; *unit != 0; ++unit) {
        if (*unit == L'\\') {
            name = unit + 1;
        }
    }
    if (!FolderStillNamed(systemName, search.folder)) {
        SetLastError(ERROR_FILE_INVALID);
        return INVALID_HANDLE_VALUE;
    }
    // Attributes only: this reads and writes nothing, and stops at a
    // reparse point rather than going where it points.
    const HANDLE file =
        CreateFileW(systemName, FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    const DWORD refusal = RefusalOf(file, search.folder, name);
    const DWORD nameLength = Length(name);
    if (refusal != NO_ERROR || nameLength > kNameLimit) {
        CloseHandle(file);
        SetLastError(refusal != NO_ERROR ? refusal : ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    lookedAt.match = file;
    lookedAt.folder = search.folder;
    CopyUnits(lookedAt.name, name, nameLength + 1);
    CopyUnits(lookedAt.path, systemName, Length(systemName) + 1);
    SetLastError(NO_ERROR);
    return file;
}

HANDLE ReOpenMatch(HANDLE match, DWORD access, DWORD shareMode) {
    if (match != lookedAt.match) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = ReOpenFile(match, access, shareMode, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    // Windows opens the file object the match holds; wine opens its path
    // again, where another file may have been put meanwhile: the file
    // opened must be the one the match holds (asked now: an overlay under
    // wine gives the file copied up for writing a number of its own, and
    // the match follows it there), and still the folder's entry of that
    // name (wine names a file reached through a Linux link by where it
    // lies).
    BY_HANDLE_FILE_INFORMATION opened;
    BY_HANDLE_FILE_INFORMATION held;
    const bool same = GetFileInformationByHandle(file, &opened) &&
                      GetFileInformationByHandle(match, &held) && SameIndex(opened, held) &&
                      IsEntryOf(file, opened.dwVolumeSerialNumber, lookedAt.folder, lookedAt.name) &&
                      ((access & GENERIC_WRITE) == 0 || !UnderWine() ||
                       FreshLooksFindTheSameEntry(opened));
    if (!same) {
        CloseHandle(file);
        SetLastError(ERROR_FILE_INVALID);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(NO_ERROR);
    return file;
}

// A read-only file refuses an open for writing; a folder's permissions are
// found only by opening.
BOOL MayWriteFile(HANDLE match) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(match, &information)) {
        return FALSE;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// An open for writing breaks other programs' oplocks and passes on to
// whatever a share or a filter does with it: always looked at first.
bool LookBeforeWriting(const FolderSearch&, HANDLE) {
    return true;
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

bool OutputMayWait(HANDLE output) {
    const DWORD type = GetFileType(output);
    DWORD mode = 0;
    // A character device that is no console: the null device.
    return !(type == FILE_TYPE_DISK ||
             (type == FILE_TYPE_CHAR && GetConsoleMode(output, &mode) == FALSE));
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
