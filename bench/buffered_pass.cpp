// The buffered yardstick of the whole-process timings: mirroring a sheet in
// place without a mapping, as a plain program that reads and writes would,
// and nothing more (no search, no checks of where the file lies, no room
// measured). For each file: a progress line, open, measure; a sheet that
// fits the 1 MiB buffer is read whole in one call, checked as the tool
// checks it, mirrored with the tool's own kernel and its rows written back
// in one call; a larger one has its headers read and checked, then as many
// whole rows as fit the buffer, used again and again, read, mirrored and
// written back where they were.
//
//   kestrova_buffered_pass TILE_WIDTH FILE...
//
// It changes every file it is given: give it copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tile/bitmap_checks.h"
#include "tile/mirror.h"

namespace {

// Small enough to stay in the processor's caches; whole rows are read.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

bool ReadAll(int fd, unsigned char* to, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t got = pread(fd, to, count, at);
        if (got <= 0) {
            return false;
        }
        to += got;
        at += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* from, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t put = pwrite(fd, from, count, at);
        if (put <= 0) {
            return false;
        }
        from += put;
        at += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

bool MirrorFile(const char* path, std::int32_t tileWidth, std::vector<unsigned char>& buffer) {
    std::printf("Processing '%s' with tile width %d...\n", path, tileWidth);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    unsigned char headers[kCheckedHeaderBytes] = {};
    PixelRows rows;
    if (fstat(fd, &status) != 0 || status.st_size >= (off_t{1} << 32)) {
        close(fd);
        return false;
    }
    const auto size = static_cast<std::uint32_t>(status.st_size);
    // A sheet that fits the buffer: one read, one write, as little as a
    // program can do for it.
    if (size <= kBufferBytes) {
        buffer.resize(std::max<std::size_t>(buffer.size(), kBufferBytes));
        const bool whole = ReadAll(fd, buffer.data(), size, 0) &&
                           CheckBitmap(buffer.data(), size, MirrorTilesJob(tileWidth), &rows) ==
                               BitmapVerdict::Accepted;
        bool written = false;
        if (whole) {
            const std::size_t bytes =
                static_cast<std::size_t>(rows.rows - 1) * rows.stride + rows.rowBytes;
            MirrorRows(buffer.data(), rows);
            written = WriteAll(fd, buffer.data() + rows.start, bytes, rows.start);
        }
        close(fd);
        return written;
    }
    const bool ok = ReadAll(fd, headers, sizeof headers, 0) &&
                    CheckBitmap(headers, size, MirrorTilesJob(tileWidth), &rows) == BitmapVerdict::Accepted;
    if (!ok) {
        close(fd);
        return false;
    }
    const std::uint32_t perChunk =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kBufferBytes / rows.stride));
    if (buffer.size() < static_cast<std::size_t>(perChunk) * rows.stride) {
        buffer.resize(static_cast<std::size_t>(perChunk) * rows.stride);
    }
    bool written = true;
    for (std::uint32_t row = 0; row < rows.rows && written; row += perChunk) {
        const std::uint32_t count = std::min(perChunk, rows.rows - row);
        const off_t at = static_cast<off_t>(rows.start) + static_cast<off_t>(row) * rows.stride;
        // The last row's padding may lie past the end: only what is there.
        const std::size_t bytes = static_cast<std::size_t>(count - 1) * rows.stride + rows.rowBytes;
        written = ReadAll(fd, buffer.data(), bytes, at);
        if (written) {
            PixelRows band = rows;
            band.start = 0;
            band.rows = count;
            MirrorRows(buffer.data(), band);
            written = WriteAll(fd, buffer.data(), bytes, at);
        }
    }
    close(fd);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kestrova_buffered_pass TILE_WIDTH FILE...\n");
        return 2;
    }
    const std::int32_t tileWidth = std::atoi(argv[1]);
    std::vector<unsigned char> buffer;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        failed += MirrorFile(argv[i], tileWidth, buffer) ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
