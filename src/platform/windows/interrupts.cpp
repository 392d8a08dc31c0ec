// Ctrl-C, Ctrl-Break and the closing of the console reach a console program
// on a thread of their own, which the system starts in the process and from
// which, unless a handler says otherwise, it ends the whole process at once,
// whatever the main thread is writing. Our handler lets that happen only
// while no file is held. While one is, it marks the request and waits; the
// main thread ends the process itself once the file has been released.
#include "platform/interrupts.h"

#include "platform/win32_api.h"

namespace {

enum : LONG {
    kIdle,         // no file held: a request ends the run at once
    kHolding,      // a file is held
    kInterrupted,  // a file is held and a request has come
    kEnding,       // a request is ending the run; no file may be taken
};

volatile LONG state = kIdle;
bool handlerInstalled = false;
void (*lastWordsOfTheRun)() = nullptr;

// Ends the run the way the system's own handling of Ctrl-C does, the lines
// kept back written first. Called on the main thread only.
[[noreturn]] void EndInterruptedRun() {
    if (lastWordsOfTheRun != nullptr) {
        lastWordsOfTheRun();
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

BOOL WINAPI OnConsoleControl(DWORD) {
    for (;;) {
        if (InterlockedCompareExchange(&state, kEnding, kIdle) == kIdle) {
            return FALSE;  // nothing held: the system's handling ends the run
        }
        const LONG seen = InterlockedCompareExchange(&state, kInterrupted, kHolding);
        if (seen == kHolding || seen == kInterrupted) {
            // Returning would let the system end the process after a closed
            // console; the main thread ends it instead, file released.
            for (;;) {
                Sleep(INFINITE);
            }
        }
        if (seen == kEnding) {
            return FALSE;
        }
        // The file was released between the two looks: look again.
    }
}

}  // namespace

void HoldInterrupts() {
    if (!handlerInstalled) {
        handlerInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
    }
    if (InterlockedCompareExchange(&state, kHolding, kIdle) != kIdle) {
        EndInterruptedRun();
    }
}

void ReleaseInterrupts() {
    if (InterlockedCompareExchange(&state, kIdle, kHolding) != kHolding) {
        EndInterruptedRun();
    }
}

// Holding costs no system call here: every hold ends with its file.
void LetInterruptsThrough() {}

void SetLastWords(void (*lastWords)()) {
    lastWordsOfTheRun = lastWords;
}
