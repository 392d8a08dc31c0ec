// The folder mirrored copies go to, on Windows. It is held from the run's
// start to its end without FILE_SHARE_DELETE, so nobody renames, moves or
// deletes it meanwhile, and each name in it is reached by the folder's
// path in the system's own form (\\?\, no name tidied away), checked
// before each copy to still lead to the folder held. A copy is a new file
// (CREATE_NEW, never an entry that is there), put in its final name's place
// by MoveFileExW, which replaces that entry (a link too, not followed).
#include "platform/output_folder.h"

#include "platform/c_functions.h"
#include "platform/paths.h"
#include "platform/windows/system_paths.h"

namespace {

// Names the tool's copies are tried under: hidden, and its own by the
// process's number, the next one tried where one is taken (a copy a killed
// run left behind).
constexpr int kCopyNamesTried = 1000;
unsigned copiesMade = 0;

// The folder's path joined with a name, as UTF-8, then in the system's
// form; the copy's own path is kept apart for the moment both are needed.
char joined[PathCapacity];
WCHAR copyPath[WidePathCapacity + 8];

const WCHAR* SystemPathIn(const OutputFolder& output, const char* name) {
    if (!JoinFolderAndName(output.path, name, joined)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    return SystemPathOf(joined);
}

// The name in the folder held, in the system's form, where the folder's
// path still leads to it; null with the code pending.
const WCHAR* NameInFolder(const OutputFolder& output, const char* name) {
    const WCHAR* path = SystemPathIn(output, name);
    if (path == nullptr) {
        return nullptr;
    }
    if (!FolderPartStillNames(path, output.folder)) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    return path;
}

bool KeepCopyPath(const WCHAR* path) {
    std::size_t length = 0;
    while (path[length] != 0) {
        ++length;
    }
    if (length + 1 > sizeof copyPath / sizeof copyPath[0]) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    memcpy(copyPath, path, (length + 1) * sizeof(WCHAR));
    return true;
}

// ".kestrova-PID-N.part", by hand: there is no C run-time to format it.
void MakeCopyName(char (&copyName)[CopyNameCapacity], DWORD process, unsigned number) {
    std::size_t at = 0;
    for (const char* part = ".kestrova-"; *part != '\0'; ++part) {
        copyName[at++] = *part;
    }
    const auto appendNumber = [&](unsigned long value) {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            copyName[at++] = digits[--count];
        }
    };
    appendNumber(process);
    copyName[at++] = '-';
    appendNumber(number);
    for (const char* part = ".part"; *part != '\0'; ++part) {
        copyName[at++] = *part;
    }
    copyName[at] = '\0';
}

// Closes the handle and returns false, the code of the call that failed
// still pending.
bool FailClosing(HANDLE handle) {
    const DWORD failure = GetLastError();
    CloseHandle(handle);
    SetLastError(failure);
    return false;
}

}  // namespace

bool OpenOutputFolderUtf8(const char* path, OutputFolder* output) {
    output->folder = INVALID_HANDLE_VALUE;
    output->path = path;
    // A file named as the folder is said to be no folder: opened as one,
    // behind the separator a name in it takes, it reads as a name the
    // system cannot take.
    const WCHAR* itself = SystemPathOf(path);
    if (itself == nullptr) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(itself);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    // The folder part of a name in it is the folder itself.
    const WCHAR* inside = SystemPathIn(*output, "x");
    if (inside == nullptr) {
        return false;
    }
    const HANDLE folder = HoldFolderOfPath(inside);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(folder, &information)) {
        return FailClosing(folder);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(folder);
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    output->folder = folder;
    SetLastError(NO_ERROR);
    return true;
}

void CloseOutputFolder(const OutputFolder& output) {
    CloseHandle(output.folder);
}

bool LookAtOutputUtf8(const OutputFolder& output, const char* name, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    const WCHAR* path = NameInFolder(output, name);
    if (path == nullptr) {
        return false;
    }
    // Attributes only, stopping at a reparse point: nothing is read,
    // written or followed.
    const HANDLE there =
        CreateFileW(path, FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (there == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND) {
            SetLastError(NO_ERROR);
            return true;
        }
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(there, &information)) {
        return FailClosing(there);
    }
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(there);
        SetLastError(static_cast<DWORD>(FoundFolderError));
        return false;
    }
    // A link or a junction is replaced by the copy, never followed.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || GetFileType(there) != FILE_TYPE_DISK) {
        CloseHandle(there);
        SetLastError(NO_ERROR);
        return true;
    }
    *file = there;
    SetLastError(NO_ERROR);
    return true;
}

HANDLE CreateCopyUtf8(const OutputFolder& output, char (&copyName)[CopyNameCapacity]) {
    for (int tried = 0; tried < kCopyNamesTried; ++tried) {
        MakeCopyName(copyName, GetCurrentProcessId(), copiesMade++);
        const WCHAR* path = NameInFolder(output, copyName);
        if (path == nullptr) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE copy = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (copy != INVALID_HANDLE_VALUE) {
            SetLastError(NO_ERROR);
            return copy;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    return INVALID_HANDLE_VALUE;
}

BOOL PutCopyInPlaceUtf8(const OutputFolder& output, HANDLE copy, const char* copyName,
                        const char* name) {
    // On the disk before it takes the name: a power lost after the move
    // must not leave a name whose bytes never got there.
    DWORD failure = FlushFileBuffers(copy) ? NO_ERROR : GetLastError();
    if (!CloseHandle(copy) && failure == NO_ERROR) {
        failure = GetLastError();
    }
    const WCHAR* from = failure == NO_ERROR ? NameInFolder(output, copyName) : nullptr;
    if (failure == NO_ERROR && (from == nullptr || !KeepCopyPath(from))) {
        failure = GetLastError();
    }
    const WCHAR* to = failure == NO_ERROR ? NameInFolder(output, name) : nullptr;
    if (failure == NO_ERROR && to == nullptr) {
        failure = GetLastError();
    }
    if (failure == NO_ERROR &&
        !MoveFileExW(copyPath, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = GetLastError();
    }
    if (failure != NO_ERROR) {
        const WCHAR* left = SystemPathIn(output, copyName);
        if (left != nullptr) {
            DeleteFileW(left);
        }
        SetLastError(failure);
        return FALSE;
    }
    SetLastError(NO_ERROR);
    return TRUE;
}

void DiscardCopyUtf8(const OutputFolder& output, HANDLE copy, const char* copyName) {
    const DWORD failure = GetLastError();
    CloseHandle(copy);
    const WCHAR* path = SystemPathIn(output, copyName);
    if (path != nullptr) {
        DeleteFileW(path);
    }
    // The failure that made the copy go is the one to report.
    SetLastError(failure);
}
