#include "tile/mapped_file.h"

#include "runtime/console.h"

// Each failure is reported before the handles are closed, so that the code
// it describes is still that of the failed call.
bool OpenMappedFile(const char* path, MappedFile* mapped) {
    mapped->file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mapped->file == INVALID_HANDLE_VALUE) {
        ReportFailure("Error: Cannot open '%s' : ", path);
        return false;
    }
    DWORD sizeHigh = 0;
    mapped->size = GetFileSize(mapped->file, &sizeHigh);
    // Sizes are 32-bit from here on. A larger file cannot be mirrored whole;
    // refused here, it is left as it is instead of being cut at 4 GiB.
    if (sizeHigh != 0) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ReportFailure("Error: File mapping object creation failed : ");
        CloseHandle(mapped->file);
        return false;
    }
    mapped->mapping = CreateFileMappingA(mapped->file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (mapped->mapping == nullptr) {
        ReportFailure("Error: File mapping object creation failed : ");
        CloseHandle(mapped->file);
        return false;
    }
    mapped->view =
        static_cast<unsigned char*>(MapViewOfFile(mapped->mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (mapped->view == nullptr) {
        ReportFailure("Error: File mapping failed : ");
        CloseHandle(mapped->mapping);
        CloseHandle(mapped->file);
        return false;
    }
    return true;
}

void CloseMappedFile(MappedFile* mapped) {
    UnmapViewOfFile(mapped->view);
    CloseHandle(mapped->mapping);
    CloseHandle(mapped->file);
}
