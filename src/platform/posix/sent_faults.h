// The fault signals (SIGBUS, SIGSEGV, SIGILL, SIGFPE) that another process
// sends: held while a file is held, like the signals that end a run, and
// told apart from the tool's own faults by their origin (view_guard.cpp).
#pragma once

// From here on, a fault signal sent from outside waits.
void HoldSentFaults();

// Takes a signal another process sent, whose handler is ours for another
// reason (a fault signal, SIGIO): waits with it while a file is held, and
// otherwise ends the run with it at once, as it would have ended it. To be
// called from that handler.
void TakeSentSignal(int signal);

// Ends the run, as the signal would have ended it, if one came while held.
void ReleaseSentFaults();

// Whether one came while held, and waits.
bool SentFaultHeld();
