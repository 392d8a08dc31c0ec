#include "platform/posix/write_lease.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/sent_faults.h"

namespace {

// Set by the handler when the kernel tells that another process asked for
// the file held, after the moment it was told (CLOCK_MONOTONIC seconds);
// cleared when a file is taken. The tool holds one file at a time.
volatile sig_atomic_t breakTold = 0;
volatile double breakToldAt = 0;

double MonotonicSeconds() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The kernel tells with SIGIO, and makes the other process wait. The lease
// is kept: the tool lets go when it is done with the file (see
// MustLetGoOfLease). SIGIO is not blocked while a file is held, so that the
// break is told even then; a SIGIO another process sends (kill -IO; si_code
// at most zero) ends the run as it always did, once the file is whole.
void OnSigio(int signal, siginfo_t* info, void*) {
    if (info->si_code <= 0) {
        TakeSentSignal(signal);
        return;
    }
    if (breakTold == 0) {
        breakToldAt = MonotonicSeconds();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        breakTold = 1;
    }
}

bool InstallBreakHandler() {
    static bool installed = false;
    if (!installed) {
        struct sigaction action {};
        action.sa_sigaction = OnSigio;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGIO, &action, nullptr) == 0;
    }
    return installed;
}

// The seconds the kernel lets a process wait for a lease, read once, when
// a break is first told; 45, the kernel's default, where it cannot be read.
double LeaseBreakSeconds() {
    static double seconds = -1;
    if (seconds >= 0) {
        return seconds;
    }
    seconds = 45;
    const int fd = open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[24] = {};
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        double value = 0;
        bool digits = false;
        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            digits = true;
        }
        if (digits) {
            seconds = value;
        }
    }
    return seconds;
}

}  // namespace

void InstallLeaseBreakHandler() {
    InstallBreakHandler();
}

int TakeWriteLease(int fd) {
    if (!InstallBreakHandler()) {
        return EINVAL;
    }
    breakTold = 0;
    return fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
}

bool WriteLeaseHeld(int fd) {
    // While a break is under way, the lease reads as what it is being
    // broken to.
    return fcntl(fd, F_GETLEASE) == F_WRLCK;
}

bool MustLetGoOfLease() {
    if (breakTold == 0) {
        return false;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return MonotonicSeconds() - breakToldAt >= LeaseBreakSeconds() / 2;
}
