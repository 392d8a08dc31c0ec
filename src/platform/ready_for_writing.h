// Stores into a file through its mapped view can fail where reads do not: a
// hole in a sparse file needs a block the disk may not have, and a page past
// a file cut short since it was mapped has nothing behind it. Found before the
// first store, such a file can still be left as it was.
#pragma once

#include <cstddef>

// Makes the length bytes from first, inside a writable view of a file, ready
// to be stored to, and nothing outside the pages they lie on. Returns true,
// or false with the error code pending when some of them cannot be written;
// nothing in the file has changed then.
bool MakeReadyForWriting(void* first, std::size_t length);
