// Every signal that would end the run from outside (the terminal's Ctrl-C
// and Ctrl-\, a closed terminal, kill, timers and limits) waits while a file
// is held, and then ends the run as it would have ended it (a shell shows
// 130 after Ctrl-C); one the run was started ignoring stays ignored.
//
// Two ways, chosen for each file by where it lies:
// - On a local file system whose calls a caught signal interrupts nowhere
//   (ext4, xfs, btrfs, f2fs, tmpfs, ramfs: their reads, writes and page
//   faults wait for nothing but the disk, and give way to SIGKILL alone),
//   the signal is caught: a handler of ours notes it, and the run ends once
//   the file is released. Blocking and unblocking would cost two system
//   calls a file, a good part of what a small sheet costs; the handler costs
//   nothing until a signal comes.
// - Elsewhere (FUSE, NFS and other file systems a caught signal interrupts:
//   a FUSE daemon may end a read with EINTR, and a page fault could fail),
//   the signals are blocked while the file is held: one that arrives stays
//   pending, and the handler notes it when the mask is restored.
// With no file held, a noted signal ends the run at once where the output
// may keep the run waiting on a reader (a pager, a paused terminal): there is
// nothing gathered to lose. Where the output takes its lines at once (a
// file), the lines gathered are written first, at the next step.
//
// Not held: SIGKILL and SIGSTOP, which cannot be; the fault signals
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE), which a fault of the tool's own raises
// again at once: those sent by another process are held by their handler
// instead (sent_faults.h); SIGSYS and SIGTRAP raised by the tool itself
// (not sent), which end it at once as before; the job-control stops, which
// end nothing; SIGIO, which the kernel sends when another process opens a
// file the tool holds a lease on, and whose handler holds one sent from
// outside the same way (write_lease.cpp); and SIGPIPE and SIGXFSZ, which the
// tool ignores from the start.
#include "platform/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include "platform/posix/held_signals.h"
#include "platform/posix/sent_faults.h"
#include "platform/posix/write_lease.h"
#include "platform/utf8_calls.h"

namespace {

constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
    SIGVTALRM, SIGPROF, SIGXCPU,
    // Sent by another process (kill, a debugger); raised by the tool itself
    // they come synchronously, and end it at once.
    SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The hold as the run keeps it. What the handler reads and writes is
// volatile sig_atomic_t.
struct Hold {
    sigset_t ending;                    // the signals caught, or blocked
    sigset_t maskBefore;                // the mask to restore after blocking
    bool installed = false;             // the handlers are ours
    bool masked = false;                // the ending signals are blocked now
    bool nextInterruptible = true;      // where the next file lies
    volatile sig_atomic_t fileHeld = 0;
    volatile sig_atomic_t endAtOnceWhenFree = 1;
    volatile sig_atomic_t caught = 0;   // the first signal noted, or 0
    void (*lastWords)() = nullptr;
};
Hold hold;

// Ends the run by the signal's default action, as it would have ended it
// without the handler. Safe in the handler.
void EndWith(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);
    // Blocked (in the handler, or by the caller of the run): let it through.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

void OnEnding(int signal, siginfo_t* info, void*) {
    // Raised by the tool's own instruction or call (a breakpoint, a call a
    // filter forbids): that ends it at once, as it always did.
    if (info != nullptr && info->si_code > 0 && (signal == SIGSYS || signal == SIGTRAP)) {
        EndWith(signal);
    }
    if (hold.caught == 0) {
        hold.caught = signal;
    }
    if (hold.fileHeld == 0 && hold.endAtOnceWhenFree != 0) {
        EndWith(signal);
    }
}

// Catches each ending signal the run was not started ignoring. Once.
void InstallHandlers() {
    if (hold.installed) {
        return;
    }
    hold.installed = true;
    sigemptyset(&hold.ending);
    auto add = [](int signal) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            return;
        }
        sigaddset(&hold.ending, signal);
    };
    for (const int signal : kEndingSignals) {
        add(signal);
    }
    // The real-time signals end a process too, unless it handles them.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        add(signal);
    }
    struct sigaction action {};
    action.sa_sigaction = OnEnding;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    // One at a time: the handler is never entered twice.
    action.sa_mask = hold.ending;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&hold.ending, signal) == 1) {
            sigaction(signal, &action, nullptr);
        }
    }
    hold.endAtOnceWhenFree = OutputMayWait(GetStdHandle(STD_OUTPUT_HANDLE)) ? 1 : 0;
}

// Ends the run with the signal noted, if any, its lines written first.
void EndIfCaught() {
    const int signal = hold.caught;
    if (signal == 0) {
        return;
    }
    if (hold.lastWords != nullptr) {
        hold.lastWords();
    }
    EndWith(signal);
}

}  // namespace

void NextFileInterruptible(bool interruptible) {
    hold.nextInterruptible = interruptible;
}

void HoldInterrupts() {
    InstallLeaseBreakHandler();
    InstallHandlers();
    // Came between files: ends the run before this one.
    EndIfCaught();
    if (hold.nextInterruptible) {
        // What the caller blocked stays blocked.
        sigprocmask(SIG_BLOCK, &hold.ending, &hold.maskBefore);
        hold.masked = true;
    }
    hold.fileHeld = 1;
    HoldSentFaults();
}

void ReleaseInterrupts() {
    if (hold.masked) {
        // Delivers what came meanwhile to the handler, which notes it.
        sigprocmask(SIG_SETMASK, &hold.maskBefore, nullptr);
        hold.masked = false;
    }
    hold.fileHeld = 0;
    if (SentFaultHeld() && hold.lastWords != nullptr) {
        hold.lastWords();
    }
    ReleaseSentFaults();
    EndIfCaught();
}

void LetInterruptsThrough() {
    if (hold.fileHeld == 0) {
        EndIfCaught();
    }
}

void SetLastWords(void (*lastWords)()) {
    hold.lastWords = lastWords;
    // Caught from the start: lines gathered before the first file is held
    // (the banner, a dry run's) are written before a signal ends the run.
    InstallHandlers();
}
