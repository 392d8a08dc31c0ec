// Faults in a view arrive as SIGBUS. The handler, installed once, jumps back
// to the innermost guard whose range holds the faulting address; any other
// SIGBUS gets the default action back and ends the process when the access
// is repeated, as it would have without the handler.
#include "platform/view_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/win32_subset.h"

namespace {

struct Guard {
    std::uintptr_t begin;
    std::uintptr_t end;
    Guard* outer;
    sigjmp_buf landing;
};

// Read by the handler; written only around the work, on the one thread.
Guard* volatile innermost = nullptr;

void OnBusError(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard* guard = innermost; guard != nullptr; guard = guard->outer) {
        if (address >= guard->begin && address < guard->end) {
            siglongjmp(guard->landing, 1);
        }
    }
    signal(SIGBUS, SIG_DFL);
}

bool InstallHandler() {
    static bool installed = false;
    if (!installed) {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // Not blocked inside the handler, so that leaving it by a jump needs
        // no change of the signal mask (and no system call on every guard).
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, nullptr) == 0;
    }
    return installed;
}

}  // namespace

bool RunCatchingViewFaults(void* first, std::size_t length, void (*work)(void*), void* context) {
    if (!InstallHandler()) {
        // Without the handler a fault ends the run, as it always did.
        work(context);
        return true;
    }
    Guard guard;
    guard.begin = reinterpret_cast<std::uintptr_t>(first);
    guard.end = guard.begin + length;
    guard.outer = innermost;
    if (sigsetjmp(guard.landing, 0) != 0) {
        innermost = guard.outer;
        // The page behind the address could not be read or written: the
        // file was cut short, or the disk failed.
        SetLastError(static_cast<DWORD>(EIO));
        return false;
    }
    innermost = &guard;
    work(context);
    innermost = guard.outer;
    return true;
}
