#include "platform/ready_for_writing.h"

// Windows finds the pages when they are stored to; it offers no way to make
// them writable ahead, so there is nothing to check first.
bool MakeReadyForWriting(void*, std::size_t) {
    return true;
}
