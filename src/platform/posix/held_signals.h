// Where the next file lies, for the way signals wait while it is held
// (interrupts.cpp): caught, where no call on the file can be interrupted by
// a caught signal, or blocked.
#pragma once

// Told by the match opened before the file is held; true unless known.
void NextFileInterruptible(bool interruptible);
