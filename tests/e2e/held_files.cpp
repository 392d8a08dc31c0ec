#include "e2e/held_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "e2e/processes.h"
#include "e2e/tool_settings.h"

namespace {

bool TakeLock(int fd, HoldKind kind) {
    if (kind == HoldKind::OpenToRead || kind == HoldKind::OpenToWrite) {
        return true;  // open, and nothing more
    }
    if (kind == HoldKind::Flock) {
        return flock(fd, LOCK_EX) == 0;
    }
    if (kind == HoldKind::ReadLease) {
        // The holder lives through a break (SIGIO would end it), as a file
        // server does, and keeps its lease until told to let go.
        signal(SIGIO, SIG_IGN);
        return fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

// The Windows probe, holding the file open without sharing until its input closes.
Started StartProbeHolding(const std::filesystem::path& directory, const std::string& name) {
    std::vector<std::string> words = CommandWords("KESTROVA_PROBE", nullptr);
    if (words.empty()) {
        ADD_FAILURE() << "KESTROVA_PROBE must name the Windows test probe";
        return {};
    }
    words.push_back("hold");
    words.push_back(name);
    return Start(words, directory, OutputMode::Captured, RunAs::Caller, true);
}

// A process of our own that takes the lock, says so, and waits.
Started StartLockHolder(const std::filesystem::path& path, HoldKind kind) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    Started holder;
    holder.pid = fork();
    if (holder.pid == 0) {
        close(ready[0]);
        close(release[1]);
        // A read lease is had only on a file opened for reading alone.
        const bool reads = kind == HoldKind::ReadLease || kind == HoldKind::OpenToRead;
        const int fd = open(path.c_str(), reads ? O_RDONLY : O_RDWR);
        const char ok = fd >= 0 && TakeLock(fd, kind) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char ignored;
        (void)!read(release[0], &ignored, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    holder.input = release[1];
    holder.output = ready[0];
    return holder;
}

}  // namespace

std::vector<HoldKind> HoldKinds() {
    if (ToolIsWindows()) {
        return {HoldKind::NoSharing};
    }
    return {HoldKind::Flock, HoldKind::RecordLock, HoldKind::ReadLease, HoldKind::OpenToRead,
            HoldKind::OpenToWrite};
}

HeldFile::HeldFile(const std::filesystem::path& directory, const std::string& name, HoldKind kind) {
    const Started holder = kind == HoldKind::NoSharing ? StartProbeHolding(directory, name)
                                                       : StartLockHolder(directory / name, kind);
    holder_ = holder.pid;
    release_ = holder.input;
    char answer = 'n';
    held_ = holder.output >= 0 && read(holder.output, &answer, 1) == 1 && answer == 'y';
    if (holder.output >= 0) {
        close(holder.output);
    }
}

HeldFile::~HeldFile() {
    if (release_ >= 0) {
        close(release_);
    }
    if (holder_ > 0) {
        Wait(holder_);
    }
}
