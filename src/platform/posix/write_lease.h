// A file held alone, told and kept by a write lease: the kernel grants one
// only while no other process has the file open (a mapping of theirs
// counts), and from then on any other process that opens or truncates the
// file waits until the holder lets go (closes it, or gives the lease up),
// or until /proc/sys/fs/lease-break-time has passed. The holder is told at
// once, by SIGIO. So nobody else's bytes can land in the file between the
// tool's read of a band and its write of it, and no file is cut short under
// it: a change another program makes waits, and lands after the tool's.
#pragma once

// Installs the handler of SIGIO, by which the kernel tells of a lease
// broken, and which holds a SIGIO sent from outside like the other signals
// that end a run. Once, before the first file is held.
void InstallLeaseBreakHandler();

// Takes a write lease on the file: 0, or the errno of the refusal (EAGAIN:
// another process has the file open; EACCES: the file is not ours and the
// tool may not lease others' files; EINVAL and the like: the file system
// knows no leases). One file at a time is held.
int TakeWriteLease(int fd);

// Whether the lease taken is still whole: no other process has asked to
// open or truncate the file since. A process that asked waits meanwhile.
bool WriteLeaseHeld(int fd);

// Whether another process has waited for the file so long that the tool
// must let go now: the kernel gives the holder lease-break-time (45 s by
// default), then lets the waiting process go on whatever the holder does.
// The tool lets go at half of it, between two writes. Costs no call until
// a break has been told.
bool MustLetGoOfLease();
