// Whatever ends the run while a file is held waits until it is released:
// the file is then wholly mirrored or untouched (a copy put in its place or
// never made), never half of each. Its lines wait too: output that stalls
// (a pager) must not hold the run, and so every signal, while a file that
// is refused or untouched is held. Held for as long as the hold lives, and
// released however the block it lives in is left: the signals first, then
// the lines.
#pragma once

#include "platform/interrupts.h"
#include "runtime/console.h"

struct FileHold {
    FileHold() {
        HoldInterrupts();
        DeferOutput();
    }
    ~FileHold() {
        ReleaseInterrupts();
        WriteDeferredOutput();
    }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    // The lines kept so far, written before a held signal may end the run.
    void WriteLinesNow() const {
        WriteDeferredOutput();
        WriteKeptOutput();
    }
};
