// The signals that end a run from the terminal or from the system are
// blocked while a file is held: one that arrives stays pending, and restoring
// the mask delivers it with its own disposition. The run then ends as that
// signal ends it (a shell shows 130 after Ctrl-C), or goes on where the
// signal is ignored. Nothing of ours runs in a signal handler.
#include "platform/interrupts.h"

#include <signal.h>

namespace {

sigset_t maskBeforeHold;

}  // namespace

void HoldInterrupts() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, &maskBeforeHold);
}

void ReleaseInterrupts() {
    // What the caller blocked stays blocked.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}
