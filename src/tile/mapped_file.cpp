#include "tile/mapped_file.h"

#include "platform/utf8_calls.h"
#include "platform/view_pages.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/bitmap_checks.h"
#include "tile/flip_tiles.h"

namespace {

// The file's size: true with it in size, or false with the error code
// pending. A size whose low half is all ones is a real size, told from a
// failure by the code, which Windows leaves alone on success.
bool MeasureFile(HANDLE file, DWORD* size, DWORD* sizeHigh) {
    SetLastError(NO_ERROR);
    *size = GetFileSize(file, sizeHigh);
    return *size != INVALID_FILE_SIZE || GetLastError() == NO_ERROR;
}

}  // namespace

namespace {

// Opens the match again, alone, and measures it: true, or false after
// reporting the failure, with nothing left open.
bool OpenMeasured(HANDLE match, const char* path, bool writable, MappedFile* mapped) {
    // Alone either way (share mode 0): written, nobody else may open it
    // meanwhile; read (a dry run), a file another program holds is refused
    // as the open for writing would refuse it.
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    mapped->mapping = nullptr;
    mapped->view = nullptr;
    mapped->file = ReOpenMatch(match, access, 0);
    if (mapped->file == INVALID_HANDLE_VALUE) {
        ReportFailure(texts::kCannotOpenReport, path);
        return false;
    }
    if (!MeasureOpenFile(mapped->file, &mapped->measure)) {
        ReportFailure(texts::kMappingObjectFailedReport);
        CloseHandle(mapped->file);
        return false;
    }
    mapped->size = mapped->measure.size;
    // Sizes are 32-bit from here on. A larger file cannot be mirrored whole;
    // refused here, it is left as it is instead of being cut at 4 GiB.
    if (mapped->measure.sizeHigh != 0) {
        ReportFailureWithCode(ERROR_FILE_TOO_LARGE, texts::kMappingObjectFailedReport);
        CloseHandle(mapped->file);
        return false;
    }
    return true;
}

// Maps the whole of the file OpenMeasured opened: true, or false after
// reporting the failure, with nothing left open.
bool MapOpenFile(bool writable, MappedFile* mapped) {
    mapped->mapping = CreateFileMappingA(mapped->file, nullptr,
                                         writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
    if (mapped->mapping == nullptr) {
        ReportFailure(texts::kMappingObjectFailedReport);
        CloseHandle(mapped->file);
        return false;
    }
    // A view of exactly the size measured: whatever the file does meanwhile,
    // the checks and the mirroring, which go by that size, stay inside it.
    mapped->view = static_cast<unsigned char*>(
        MapViewOfFile(mapped->mapping, writable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0,
                      mapped->size));
    if (mapped->view == nullptr) {
        ReportFailure(texts::kMappingFailedReport);
        CloseHandle(mapped->mapping);
        CloseHandle(mapped->file);
        return false;
    }
    // Another program that ignores our locks may have cut the file short or
    // made it longer since it was measured: then the size is not the file's,
    // and the file is left to it.
    if (!StillOfSize(mapped->file, mapped->size)) {
        ReportFailure(texts::kMappingFailedReport);
        CloseMappedFile(mapped, false);
        return false;
    }
    return true;
}

}  // namespace

bool StillOfSize(HANDLE file, DWORD size) {
    DWORD sizeNow = 0;
    DWORD sizeHighNow = 0;
    if (!MeasureFile(file, &sizeNow, &sizeHighNow)) {
        return false;
    }
    if (sizeNow != size || sizeHighNow != 0) {
        SetLastError(ERROR_FILE_INVALID);
        return false;
    }
    return true;
}

// Each failure is reported before the handles are closed, so that the code
// it describes is still that of the failed call.
bool OpenMappedFile(HANDLE match, const char* path, bool writable, MappedFile* mapped) {
    return OpenMeasured(match, path, writable, mapped) && MapOpenFile(writable, mapped);
}

bool OpenSheet(HANDLE match, const char* path, bool writable, MappedFile* mapped) {
    if (!OpenMeasured(match, path, writable, mapped)) {
        return false;
    }
    // An empty file is mapped whichever way its rows would go, so that the
    // system says why it cannot be, as it always has.
    if (mapped->size == 0 || WayForRows(mapped->file, mapped->measure) == RowsWay::ThroughView) {
        return MapOpenFile(writable, mapped);
    }
    return true;
}

bool OpenSheetToCopy(HANDLE match, const char* path, MappedFile* mapped) {
    if (!OpenMeasured(match, path, false, mapped)) {
        return false;
    }
    // Read through the handle, never mapped: nothing is stored to it. An
    // empty file is mapped all the same, so that the system says why it
    // cannot be, as for a sheet mirrored in place.
    return mapped->size != 0 || MapOpenFile(false, mapped);
}

bool HeadersPass(HANDLE file, const Job& job) {
    DWORD size = 0;
    DWORD sizeHigh = 0;
    if (!MeasureFile(file, &size, &sizeHigh)) {
        ReportFailure(texts::kMappingObjectFailedReport);
        return false;
    }
    if (sizeHigh != 0) {
        ReportFailureWithCode(ERROR_FILE_TOO_LARGE, texts::kMappingObjectFailedReport);
        return false;
    }
    // An empty file cannot be mapped: the system says why, as it would to
    // the open for writing.
    if (size == 0) {
        const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping == nullptr) {
            ReportFailure(texts::kMappingObjectFailedReport);
            return false;
        }
        CloseHandle(mapping);
    }
    unsigned char headers[kCheckedHeaderBytes] = {};
    DWORD read = 0;
    if (!ReadFile(file, headers, size < kCheckedHeaderBytes ? size : kCheckedHeaderBytes, &read,
                  nullptr)) {
        ReportFailure(texts::kMappingFailedReport);
        return false;
    }
    PixelRows rows;
    // Bytes the file no longer holds read as zero, as through a view.
    return ReportRefusal(CheckBitmap(headers, size, job, &rows), job);
}

bool CloseMappedFile(MappedFile* mapped, bool stored) {
    DWORD failure = NO_ERROR;
    auto keepFirstFailure = [&](BOOL released) {
        if (!released && failure == NO_ERROR) {
            failure = GetLastError() != NO_ERROR ? GetLastError() : ERROR_GEN_FAILURE;
        }
    };
    if (stored) {
        keepFirstFailure(FlushStores(ViewOf(*mapped)));
    }
    if (mapped->view != nullptr) {
        keepFirstFailure(UnmapViewOfFile(mapped->view));
        keepFirstFailure(CloseHandle(mapped->mapping));
    }
    keepFirstFailure(CloseHandle(mapped->file));
    SetLastError(failure);
    return failure == NO_ERROR;
}
