// Making a file's pages ready for the stores, once its room was measured
// and found free (disk_room.h): the holes reserved, the pages faulted in
// writable; and, for a file that is then refused, giving back what that
// took, its blocks and its modification time, as far as nothing else has
// written the file meanwhile. What was taken travels in a record the caller
// holds; every system call goes through the table handed in.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/posix/disk_room.h"
#include "platform/posix/file_calls.h"

// What making the pages ready took, for the give-back and the end.
struct Reservation {
    RangeList reserved;   // ranges of holes the reservation gave blocks to
    bool leased = false;  // a write lease was taken and kept (write_lease.h)
};

// The pages to make ready: [begin, begin + length) in the view, which holds
// the file's bytes [first, end); begin is null where nothing is mapped (the
// rows are written through the file), and only the room is made ready.
struct PagesToMakeReady {
    void* begin;
    std::size_t length;
    off_t first;
    off_t end;
};

// Makes the pages writable, for the file as it was measured (measured) and
// the room found for it (room). Returns 0, or the code that refuses the
// file, after giving back what was taken. End with EndReservation either
// way.
int MakePagesReady(const FileCalls& calls, int fd, const struct stat& measured,
                   const RoomNeeded& room, const PagesToMakeReady& pages, Reservation* reservation);

// Frees the record (the lease is the open's, given up when the file is
// closed).
void EndReservation(Reservation* reservation);

// Faults the pages in writable at once, where the system can (Linux 5.14
// and later); 0, or the code that refuses them (EFAULT: some page could not
// be made writable).
int FaultInWritable(const FileCalls& calls, void* address, std::size_t length);
