// Every signal that would end the run from outside (the terminal's Ctrl-C
// and Ctrl-\, a closed terminal, kill, timers and limits) is blocked while a
// file is held: one that arrives stays pending, and restoring the mask
// delivers it with its own disposition. The run then ends as that signal
// ends it (a shell shows 130 after Ctrl-C), or goes on where the signal is
// ignored. Nothing of this file runs in a signal handler.
//
// Not held by the mask: SIGKILL and SIGSTOP, which cannot be; the fault
// signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE), which a fault of the tool's own
// raises again at once, blocked or not: those sent by another process are
// held by their handler instead (sent_faults.h); the job-control stops,
// which end nothing; SIGIO, which the kernel sends when another process
// opens a file the tool holds a lease on, and whose handler holds one sent
// from outside the same way (write_lease.cpp); and SIGPIPE and SIGXFSZ,
// which the tool ignores from the start.
#include "platform/interrupts.h"

#include <signal.h>

#include "platform/posix/sent_faults.h"
#include "platform/posix/write_lease.h"

namespace {

sigset_t maskBeforeHold;

constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
    SIGVTALRM, SIGPROF, SIGXCPU,
    // Sent by another process (kill, a debugger); raised by the tool itself
    // they come synchronously, and the system delivers them blocked or not.
    SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

}  // namespace

void HoldInterrupts() {
    InstallLeaseBreakHandler();
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) {
        sigaddset(&ending, signal);
    }
    // The real-time signals end a process too, unless it handles them.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&ending, signal);
    }
    sigprocmask(SIG_BLOCK, &ending, &maskBeforeHold);
    HoldSentFaults();
}

void ReleaseInterrupts() {
    // What the caller blocked stays blocked.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
    ReleaseSentFaults();
}
