// Every signal that would end the run from outside (the terminal's Ctrl-C
// and Ctrl-\, a closed terminal, kill, timers and limits) is blocked while a
// file is held: one that arrives stays pending, and restoring the mask
// delivers it with its own disposition. The run then ends as that signal
// ends it (a shell shows 130 after Ctrl-C), or goes on where the signal is
// ignored. Nothing of this file runs in a signal handler.
//
// Blocking and restoring cost a system call each, a good part of what a
// small sheet costs: the mask stays as it is from one file to the next, and
// each file, once released, asks whether a signal came meanwhile
// (sigpending). The mask is restored before the run waits on anything but
// a file (output a reader holds back: the posix layer's WriteFile says
// when) and when it ends.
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

// The hold as the run keeps it.
struct Hold {
    sigset_t ending;          // the signals held back
    sigset_t maskBefore;      // the mask to restore
    bool endingKnown = false;
    bool masked = false;      // the ending signals are blocked now
    bool fileHeld = false;    // between HoldInterrupts and ReleaseInterrupts
    void (*lastWords)() = nullptr;
};
Hold hold;

const sigset_t& EndingSignals() {
    if (!hold.endingKnown) {
        sigemptyset(&hold.ending);
        for (const int signal : kEndingSignals) {
            sigaddset(&hold.ending, signal);
        }
        // The real-time signals end a process too, unless it handles them.
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
            sigaddset(&hold.ending, signal);
        }
        hold.endingKnown = true;
    }
    return hold.ending;
}

// Whether a signal held back is waiting: one of the ending signals, or a
// fault signal another process sent.
bool RequestWaiting() {
    if (SentFaultHeld()) {
        return true;
    }
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return true;  // not known: restoring the mask finds out
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&pending, signal) == 1 && sigismember(&EndingSignals(), signal) == 1) {
            return true;
        }
    }
    return false;
}

// Restores the mask: what came meanwhile is delivered, and ends the run or
// is ignored as its disposition says. The lines kept go first.
void Unmask() {
    if (hold.lastWords != nullptr) {
        hold.lastWords();
    }
    sigprocmask(SIG_SETMASK, &hold.maskBefore, nullptr);
    hold.masked = false;
    ReleaseSentFaults();
}

}  // namespace

void HoldInterrupts() {
    if (!hold.masked) {
        InstallLeaseBreakHandler();
        // What the caller blocked stays blocked.
        sigprocmask(SIG_BLOCK, &EndingSignals(), &hold.maskBefore);
        hold.masked = true;
        HoldSentFaults();
    }
    hold.fileHeld = true;
}

void ReleaseInterrupts() {
    hold.fileHeld = false;
    // One that came while the file was held ends the run now, the file
    // whole, before another is announced. One that comes between files
    // waits for the next one to be whole.
    if (hold.masked && RequestWaiting()) {
        Unmask();
    }
}

void LetInterruptsThrough() {
    if (hold.masked && !hold.fileHeld) {
        Unmask();
    }
}

void SetLastWords(void (*lastWords)()) {
    hold.lastWords = lastWords;
}
