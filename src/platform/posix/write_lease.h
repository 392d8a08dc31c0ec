// Whether any other process has opened a file since the tool opened it, told
// by a write lease: the kernel grants one only while no other process has
// the file open (a mapping of theirs counts), and breaks it as soon as one
// opens or truncates it. Held while a file's pages are made ready for the
// stores, where something may have to be given back should that fail.
#pragma once

// Installs the handler of SIGIO, by which the kernel tells of a lease
// broken, and which holds a SIGIO sent from outside like the other signals
// that end a run. Once, before the first file is held.
void InstallLeaseBreakHandler();

// Takes a write lease on the file; false when it cannot be had (another
// process has the file open, the file is not ours, or the file system knows
// no leases), and then nothing can be told.
bool TakeWriteLease(int fd);

// Whether the lease taken is still whole: no other process has opened or
// truncated the file since, so nothing but the tool has written it. Another
// process that tries meanwhile waits until DropWriteLease.
bool WriteLeaseHeld(int fd);

// Gives the lease up; another process waiting to open the file goes on.
void DropWriteLease(int fd);
