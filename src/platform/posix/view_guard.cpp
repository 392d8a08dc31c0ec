// Faults in a view arrive as SIGBUS. The handler, installed once and kept
// for the whole run, tells the signals apart by where they come from:
//   - a fault of the tool's own access inside a guarded range jumps back to
//     the innermost guard that holds the address;
//   - any other fault the system raised (a bug) gets the action that was
//     there before back (the default; a sanitizer's, but for SIGBUS) and
//     ends the process when the access is repeated, as it would have
//     without the handler;
//   - the same signals sent by another process (kill, sigqueue, tgkill) are
//     no fault of the tool's, whatever address they carry: while a file is
//     held they wait, as SIGTERM does, and end the run once the file is
//     released; otherwise they end it at once.
// SIGSEGV, SIGILL and SIGFPE are handled alike, so that one sent from
// outside cannot end the run in the middle of a file either.
#include "platform/view_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/sent_faults.h"
#include "platform/win32_subset.h"

namespace {

struct Guard {
    std::uintptr_t begin;
    std::uintptr_t end;
    Guard* outer;
    sigjmp_buf landing;
};

constexpr int kFaultSignals[] = {SIGBUS, SIGSEGV, SIGILL, SIGFPE};
constexpr int kSignalSlots = 65;

// Read by the handler; written only around the work, on the one thread.
Guard* volatile innermost = nullptr;
// The actions the handler took over: a sanitizer's, which reports a fault
// of the tool's own outside every view (but SIGBUS, which a store past a
// file's end raises, and which ends the process by the signal as it
// always did).
struct sigaction previous[kSignalSlots];
volatile sig_atomic_t holdingSentFaults = 0;
volatile sig_atomic_t heldSentFault = 0;

void RestoreDefault(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
}

// Ends the run by the signal's default action, as a signal sent from
// outside would have ended it without the handler.
void EndAsBefore(int signal) {
    RestoreDefault(signal);
    raise(signal);
}

void OnFault(int signal, siginfo_t* info, void*) {
    // si_code above zero: the kernel raised it for an access of ours.
    if (info->si_code <= 0) {
        TakeSentSignal(signal);
        return;
    }
    if (signal == SIGBUS) {
        const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Guard* guard = innermost; guard != nullptr; guard = guard->outer) {
            if (address >= guard->begin && address < guard->end) {
                siglongjmp(guard->landing, 1);
            }
        }
    }
    // Not ours to catch: the access is repeated under the earlier action.
    if (signal == SIGBUS) {
        RestoreDefault(signal);
    } else {
        sigaction(signal, &previous[signal], nullptr);
    }
}

bool InstallHandler() {
    static bool installed = false;
    if (!installed) {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        // Not blocked inside the handler, so that leaving it by a jump needs
        // no change of the signal mask (and no system call on every guard).
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        installed = true;
        for (const int signal : kFaultSignals) {
            installed = sigaction(signal, &action, &previous[signal]) == 0 && installed;
        }
    }
    return installed;
}

}  // namespace

void TakeSentSignal(int signal) {
    if (holdingSentFaults != 0) {
        heldSentFault = signal;
    } else {
        EndAsBefore(signal);
    }
}

void HoldSentFaults() {
    InstallHandler();
    holdingSentFaults = 1;
}

bool SentFaultHeld() {
    return heldSentFault != 0;
}

void ReleaseSentFaults() {
    holdingSentFaults = 0;
    const int signal = heldSentFault;
    if (signal != 0) {
        heldSentFault = 0;
        EndAsBefore(signal);
    }
}

bool RunGuardedCall(void* first, std::size_t length, const GuardedCall& call) {
    if (!InstallHandler()) {
        // Without the handler a fault ends the run, as it always did.
        call.run(call);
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
    call.run(call);
    innermost = guard.outer;
    return true;
}
