#include "platform/posix/write_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "platform/posix/sent_faults.h"

namespace {

// The descriptor whose lease is held, for the handler: the tool holds one
// file at a time.
volatile sig_atomic_t leasedFd = -1;

// When another process opens the file, the kernel tells the lease holder
// with SIGIO and holds that open back until the lease is given up (or for
// /proc/sys/fs/lease-break-time, 45 s). The tool gives it up at once, from
// the handler, so that nobody waits for it; what it wanted to know is kept
// by the kernel: the lease is gone. SIGIO is no longer blocked while a file
// is held, so that the lease is given up even then; a SIGIO another process
// sends (kill -IO; si_code at most zero) ends the run as it always did, once
// the file is whole.
void OnSigio(int signal, siginfo_t* info, void*) {
    if (info->si_code <= 0) {
        TakeSentSignal(signal);
        return;
    }
    const int saved = errno;
    if (leasedFd >= 0) {
        fcntl(leasedFd, F_SETLEASE, F_UNLCK);
    }
    errno = saved;
}

bool InstallBreakHandler() {
    static bool installed = false;
    if (!installed) {
        struct sigaction action {};
        action.sa_sigaction = OnSigio;
        // The breaker may be this process itself (a test): its call goes on.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGIO, &action, nullptr) == 0;
    }
    return installed;
}

}  // namespace

void InstallLeaseBreakHandler() {
    InstallBreakHandler();
}

bool TakeWriteLease(int fd) {
    if (!InstallBreakHandler()) {
        return false;
    }
    leasedFd = fd;
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        leasedFd = -1;
        return false;
    }
    return true;
}

bool WriteLeaseHeld(int fd) {
    // While a break is under way (its signal not yet handled), the lease
    // reads as what it is being broken to.
    return fcntl(fd, F_GETLEASE) == F_WRLCK;
}

void DropWriteLease(int fd) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    leasedFd = -1;
}
