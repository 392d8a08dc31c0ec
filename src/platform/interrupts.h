// A file that is being mirrored must end up wholly mirrored or untouched,
// whatever the user or the system asks of the run meanwhile.
#pragma once

// From here until ReleaseInterrupts, a request to end the run (Ctrl-C, and
// the other ways a console run is told to stop) is held back. Called before a
// file is opened; it ends the run at once if such a request is already under
// way, so that no further file is touched.
void HoldInterrupts();

// Ends the run, as the held request would have ended it, if one came while
// held; otherwise the run goes on. Called once the file has been released.
void ReleaseInterrupts();

// Ends the run now if a request came while no file was held and is still
// waiting (on POSIX, one noted while the output took the run's lines at
// once). Called before each match and before the run ends. Does nothing
// while a file is held.
void LetInterruptsThrough();

// What the run says before a held request ends it: lines kept back to be
// written together are written then, so that none is lost to the request.
// Set once; called at most once, never from a signal handler.
void SetLastWords(void (*lastWords)());
