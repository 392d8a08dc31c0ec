// Leases other programs hold on files (a file server's, an indexer's): an
// open for writing breaks one, and is refused until its holder lets go. The
// kernel lists every lease in /proc/locks by its file's device and inode,
// which is how a dry run tells, without opening the file for writing, that
// the real run would find it in use.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Whether the text of /proc/locks (or its lines from the start of one)
// lists a lease, or an NFS delegation, on the file of that device and inode.
bool LeaseListed(const char* text, std::size_t length, dev_t device, ino_t inode);

// Whether /proc/locks lists a lease on the file now; false where it cannot
// be read.
bool LeaseHeldOn(dev_t device, ino_t inode);
