#include "platform/view_pages.h"

void CopyFromView(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
}

// Windows finds the pages when they are stored to; it offers no way to make
// them writable ahead, so there is nothing to check first.
bool MakeReadyForWriting(void*, std::size_t) {
    return true;
}
