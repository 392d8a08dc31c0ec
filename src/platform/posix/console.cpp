// Standard handles, and writing to a stream or file handle.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/handles.h"
#include "platform/utf8_calls.h"

HANDLE GetStdHandle(DWORD which) {
    if (which == STD_INPUT_HANDLE) {
        return StreamHandle(0);
    }
    if (which == STD_OUTPUT_HANDLE) {
        return StreamHandle(1);
    }
    if (which == STD_ERROR_HANDLE) {
        return StreamHandle(2);
    }
    SetLastError(static_cast<DWORD>(EINVAL));
    return INVALID_HANDLE_VALUE;
}

// A file on a disk, or the null device, takes what is written at once; a
// terminal, a pipe or a socket may keep the writer waiting.
bool OutputMayWait(HANDLE output) {
    const LayerObject* stream = ObjectOfKind(output, ObjectKind::Stream);
    struct stat status;
    return stream == nullptr || fstat(stream->fd, &status) != 0 ||
           !(S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && isatty(stream->fd) == 0));
}

BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) {
    LayerObject* object = ObjectOf(file);
    if (written != nullptr) {
        *written = 0;
    }
    if (object == nullptr || (object->kind != ObjectKind::Stream && object->kind != ObjectKind::File)) {
        SetLastError(static_cast<DWORD>(EBADF));
        return FALSE;
    }
    // A terminal or pipe may take fewer bytes than offered, and a signal may
    // interrupt the call; the caller asked for all of them.
    const char* next = static_cast<const char*>(bytes);
    DWORD left = count;
    while (left > 0) {
        const ssize_t step = write(object->fd, next, left);
        if (step < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetLastErrorFromErrno();
            return FALSE;
        }
        next += step;
        left -= static_cast<DWORD>(step);
        if (written != nullptr) {
            *written += static_cast<DWORD>(step);
        }
    }
    return TRUE;
}

// Names are bytes here and a terminal shows them as it will.
BOOL WriteTextUtf8(HANDLE output, LPCSTR text, DWORD count, LPDWORD written) {
    return WriteFile(output, text, count, written, nullptr);
}
