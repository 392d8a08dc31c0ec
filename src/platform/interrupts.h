// A file that is being mirrored must end up wholly mirrored or untouched,
// whatever the user or the system asks of the run meanwhile.
#pragma once

// From here until ReleaseInterrupts, a request to end the run (Ctrl-C, and
// the other ways a console run is told to stop) is held back. Called before a
// file is opened; on Windows it ends the run at once if such a request is
// already under way, so that no further file is touched.
void HoldInterrupts();

// Ends the run, as the held request would have ended it, if one came while
// held; otherwise the run goes on. Called once the file has been released.
// Where holding costs system calls (POSIX), the hold outlasts the file: a
// request that comes between two files waits until the next is whole, or
// until LetInterruptsThrough.
void ReleaseInterrupts();

// Ends any hold that outlasted its file: a request that came meanwhile ends
// the run now. Called before the run may wait on something that is not a
// file (output a reader holds back) and before it ends. Does nothing while
// a file is held.
void LetInterruptsThrough();

// What the run says before a held request ends it: lines kept back to be
// written together are written then, so that none is lost to the request.
// Set once; called at most once, never from a signal handler.
void SetLastWords(void (*lastWords)());
