"""What a page of a file's mapping costs to fault in on this machine, which decides the mapping
limit's figures in the benchmarks (and hardly the buffered yardstick's)."""
import mmap
import os
import time


def page_fault_micros(directory):
    """What this machine's paging costs: microseconds to fault in one 4 KiB page of a page-cached
    file mapped shared and writable, the first store to each page, less the same stores once the
    pages are in. The mapping limit's figures depend on it (a paravirtual machine has measured about
    7 us a page, where a buffer's cost hardly moves); the buffered yardstick's do not."""
    path = os.path.join(directory, "paging-probe")
    size = 64 << 20
    with open(path, "wb") as out:
        out.write(bytes(size))
    best = None
    for _ in range(3):
        with open(path, "r+b") as f:
            os.posix_fadvise(f.fileno(), 0, size, os.POSIX_FADV_WILLNEED)
            view = mmap.mmap(f.fileno(), size, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
            pages = range(0, size, 4096)
            start = time.perf_counter()
            for at in pages:
                view[at] = 1
            first = time.perf_counter() - start
            start = time.perf_counter()
            for at in pages:
                view[at] = 2
            again = time.perf_counter() - start
            view.close()
        micros = (first - again) / len(pages) * 1e6
        best = micros if best is None else min(best, micros)
    os.unlink(path)
    return best


def describe(micros):
    """The line a benchmark prints about the machine's paging."""
    kind = "slow paging (a paravirtual machine's kind)" if micros > 2 else "fast paging"
    return f"paging {micros:.2f} us a page faulted in: {kind}; the mapping limit's figures follow it"
