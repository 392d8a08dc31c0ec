// The folder mirrored copies go to. It is opened once, following links in
// its path this once, and every name is made, looked at, renamed and
// removed in the folder opened (the *at calls), so a folder renamed or
// replaced by a link meanwhile sends nothing elsewhere. A copy is a new file
// (O_EXCL, never an entry that is there), and its rename over the final
// name replaces that entry, whatever it is, without following it.
#include "platform/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/find.h"
#include "platform/posix/handles.h"
#include "platform/posix/held_signals.h"

namespace {

// Names the tool's copies are tried under: hidden, and its own by the
// process's number, the next one tried where one is taken (a copy a killed
// run left behind).
constexpr int kCopyNamesTried = 1000;
unsigned copiesMade = 0;

void FailWith(int code) {
    SetLastError(static_cast<DWORD>(code));
}

int FolderFd(const OutputFolder& output) {
    const LayerObject* folder = ObjectOfKind(output.folder, ObjectKind::Folder);
    return folder != nullptr ? folder->fd : -1;
}

}  // namespace

bool OpenOutputFolderUtf8(const char* path, OutputFolder* output) {
    output->folder = INVALID_HANDLE_VALUE;
    output->path = path;
    LayerObject* folder = AcquireObject(ObjectKind::Folder);
    if (folder == nullptr) {
        return false;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Whether the user may make files in it is told without making one:
    // a dry run must foresee it, and a real run is better refused whole
    // than file by file.
    if (fd < 0 || faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int failure = errno;
        if (fd >= 0) {
            close(fd);
        }
        ReleaseObject(folder);
        FailWith(failure);
        return false;
    }
    folder->fd = fd;
    folder->signalsInterruptCalls = SignalsInterruptCallsIn(fd);
    output->folder = HandleOf(folder);
    SetLastError(NO_ERROR);
    return true;
}

void CloseOutputFolder(const OutputFolder& output) {
    if (LayerObject* folder = ObjectOfKind(output.folder, ObjectKind::Folder)) {
        close(folder->fd);
        ReleaseObject(folder);
    }
}

bool LookAtOutputUtf8(const OutputFolder& output, const char* name, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    const LayerObject* folder = ObjectOfKind(output.folder, ObjectKind::Folder);
    if (folder == nullptr) {
        return false;
    }
    // The copy's calls are held as the folder's file system allows, as the
    // sheet's are: asked here, before the file is held.
    if (folder->signalsInterruptCalls) {
        NextFileInterruptible(true);
    }
    if (std::strlen(name) >= sizeof(LayerObject::name)) {
        FailWith(ENAMETOOLONG);
        return false;
    }
    // A path only: reads and writes nothing, and opens no FIFO or device.
    const int fd = openat(folder->fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            SetLastError(NO_ERROR);
            return true;
        }
        FailWith(errno);
        return false;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        const int failure = errno;
        close(fd);
        FailWith(failure);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        FailWith(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // Replaced by the copy's rename, never opened.
        close(fd);
        SetLastError(NO_ERROR);
        return true;
    }
    LayerObject* object = AcquireObject(ObjectKind::File);
    if (object == nullptr) {
        close(fd);
        return false;
    }
    object->fd = fd;
    object->pathOnly = true;
    object->folder = folder->fd;
    std::memcpy(object->name, name, std::strlen(name) + 1);
    *file = HandleOf(object);
    SetLastError(NO_ERROR);
    return true;
}

HANDLE CreateCopyUtf8(const OutputFolder& output, char (&copyName)[CopyNameCapacity]) {
    const int folder = FolderFd(output);
    if (folder < 0) {
        return INVALID_HANDLE_VALUE;
    }
    LayerObject* object = AcquireObject(ObjectKind::File);
    if (object == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    for (int tried = 0; tried < kCopyNamesTried; ++tried) {
        std::snprintf(copyName, sizeof copyName, ".kestrova-%ld-%u.part",
                      static_cast<long>(getpid()), copiesMade++);
        const int fd = openat(folder, copyName,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            object->fd = fd;
            SetLastError(NO_ERROR);
            return HandleOf(object);
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int failure = errno;
    ReleaseObject(object);
    FailWith(failure);
    return INVALID_HANDLE_VALUE;
}

BOOL PutCopyInPlaceUtf8(const OutputFolder& output, HANDLE copy, const char* copyName,
                        const char* name) {
    const int folder = FolderFd(output);
    LayerObject* object = ObjectOfKind(copy, ObjectKind::File);
    if (folder < 0 || object == nullptr) {
        return FALSE;
    }
    const int fd = object->fd;
    // A file it replaces keeps its permissions, as cp keeps them: a sheet
    // others may read stays readable to them, a private one private.
    struct stat replaced;
    if (fstatat(folder, name, &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode)) {
        (void)fchmod(fd, replaced.st_mode & 0777);
    }
    // On the disk before it takes the name: a power lost after the rename
    // must not leave a name whose bytes never got there. A share or FUSE
    // says at the close whether it could keep them.
    struct stat written;
    int failure = 0;
    if (fsync(fd) != 0 || fstat(fd, &written) != 0) {
        failure = errno;
    }
    ReleaseObject(object);
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && renameat(folder, copyName, folder, name) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlinkat(folder, copyName, 0);
        FailWith(failure);
        return FALSE;
    }
    struct stat named;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != written.st_dev || named.st_ino != written.st_ino) {
        SetLastError(ERROR_FILE_INVALID);
        return FALSE;
    }
    SetLastError(NO_ERROR);
    return TRUE;
}

void DiscardCopyUtf8(const OutputFolder& output, HANDLE copy, const char* copyName) {
    const DWORD failure = GetLastError();
    CloseHandle(copy);
    const int folder = FolderFd(output);
    if (folder >= 0) {
        unlinkat(folder, copyName, 0);
    }
    // The failure that made the copy go is the one to report.
    SetLastError(failure);
}
