#include "platform/view_pages.h"

#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/handles.h"

// Linux 5.14 and later fault a whole range in, writable, with one call.
// Older kernels refuse the advice with EINVAL; elsewhere it is not defined.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Pages that are about to be written from end to end cost a page fault, and
// then a write-protect fault, each when the stores find them one by one;
// faulting them all in writable at once made a pass over a page-cached
// 256 MiB file about three times faster (0.31 s against 0.95 s,
// bench/kestrova_limit_pass with and without --fault-by-store). The
// readahead hints (sequential, will-need) gained nothing measurable on top,
// warm or cold, so none are given.
//
// It also finds, before anything is written, the pages that a store could
// not reach. Returns 0, or the code that refuses them. Where the kernel does
// not know the advice, the stores fault the pages in as before.
int FaultInWritable(void* address, std::size_t length, int fd) {
#ifdef MADV_POPULATE_WRITE
    if (madvise(address, length, MADV_POPULATE_WRITE) == 0 || errno == EINVAL) {
        return 0;
    }
    if (errno != EFAULT) {
        return errno;
    }
    // EFAULT only says that some page cannot be written; say why.
    struct statvfs space;
    if (fd >= 0 && fstatvfs(fd, &space) == 0 && space.f_bavail == 0) {
        return ENOSPC;
    }
    return EIO;
#else
    (void)address;
    (void)length;
    (void)fd;
    return 0;
#endif
}

}  // namespace

// A read of the file costs a copy from the page cache; a read through the
// view costs a page fault that maps its neighbours read-only too, and each
// of them a second fault when the stores come. Over a directory of 10,000
// small sheets that was 9 microseconds a file, more than the rest of the
// checks together.
void CopyFromView(void* destination, const void* source, std::size_t count) {
    const LayerObject* view = ViewContaining(source);
    if (view == nullptr || view->fd < 0) {
        std::memcpy(destination, source, count);
        return;
    }
    const auto offset = static_cast<off_t>(static_cast<const unsigned char*>(source) -
                                           static_cast<const unsigned char*>(view->address));
    auto* to = static_cast<unsigned char*>(destination);
    std::size_t copied = 0;
    while (copied < count) {
        const ssize_t got = pread(view->fd, to + copied, count - copied,
                                  offset + static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Through the view, then, as a plain copy would.
            std::memcpy(to + copied, static_cast<const unsigned char*>(source) + copied,
                        count - copied);
            return;
        }
        if (got == 0) {
            break;
        }
        copied += static_cast<std::size_t>(got);
    }
    std::memset(to + copied, 0, count - copied);
}

bool MakeReadyForWriting(void* first, std::size_t length) {
    if (length == 0) {
        return true;
    }
    // Whole pages: the first and last may also hold bytes that will not be
    // written (headers, what follows the rows); they are rewritten as they
    // are, in a file that is about to change anyway.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(first) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(first) + length + page - 1) & ~(page - 1);
    const LayerObject* view = ViewContaining(first);
    if (const int refusal = FaultInWritable(reinterpret_cast<void*>(begin), end - begin,
                                            view != nullptr ? view->fd : -1)) {
        SetLastError(static_cast<DWORD>(refusal));
        return false;
    }
    return true;
}
