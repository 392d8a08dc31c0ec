// The disk-room code driven through a table of system calls of the test's
// own: a file with two holes that exists only here, and each call able to
// fail as a disk, a file system or another program would make it fail. So
// every failure path of measuring, reserving and giving back runs as any
// user, with no file system to fill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/disk_room.h"
#include "platform/posix/page_reservation.h"

namespace {

constexpr off_t kPage = 4096;
// The file: six pages, of which the second and the fourth are holes.
constexpr off_t kSize = 6 * kPage;
const Range kHoles[] = {{1 * kPage, 2 * kPage}, {3 * kPage, 4 * kPage}};

struct Call {
    std::string what;
    off_t offset;
    off_t length;
    bool operator==(const Call& other) const {
        return what == other.what && offset == other.offset && length == other.length;
    }
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.what << "(" << call.offset << ", " << call.length << ")";
}

// What the fake file system does, set by each case, and what it was asked.
struct FakeDisk {
    // The file.
    off_t size = kSize;
    blkcnt_t blocks = 4 * kPage / 512;  // its four pages of data
    unsigned long fileSystem = 0xEF53;  // ext4
    blksize_t blockSize = static_cast<blksize_t>(kPage);
    unsigned long long freeBytes = 1ull << 30;
    bool holesKnown = true;
    int seekFailure = 0;
    // The reservation: the hole (1 or 2) whose fallocate fails, and how.
    int reserveFailsAt = 0;
    int reserveFailure = 0;
    int punchFailure = 0;
    // A reserved hole (1 or 2) that reads back written, or fails to read.
    int writtenHole = 0;
    bool readFails = false;
    // The pages: madvise's answer, and whether the file is cut short by then;
    // the answer to faulting them in for reading, and the advice given.
    int pagesFailure = 0;
    bool cutShortByThen = false;
    int readFaultFailure = 0;
    std::vector<int> advice;
    // A block asked for past the end (the cause of failed pages).
    int blockPastEndFailure = 0;
    bool leaseHeld = true;
    bool leaseBrokenAfterFirstAsk = false;  // another program asked for the file meanwhile

    std::vector<Call> calls;  // the changes asked for
} disk;

struct stat StatOfTheFile() {
    struct stat status {};
    status.st_size = disk.size;
    status.st_blocks = disk.blocks;
    status.st_blksize = disk.blockSize;
    status.st_mtim = {1000000000, 0};
    status.st_ctim = {1000000000, 0};
    status.st_dev = 42;
    return status;
}

int FakeFstat(int, struct stat* status) {
    *status = StatOfTheFile();
    return 0;
}

off_t FakeLseek(int, off_t at, int whence) {
    if (disk.seekFailure != 0) {
        errno = disk.seekFailure;
        return -1;
    }
    if (!disk.holesKnown) {
        errno = EINVAL;
        return -1;
    }
    for (const Range& hole : kHoles) {
        if (whence == SEEK_HOLE && at < hole.end) {
            return std::max(at, hole.start);
        }
        if (whence == SEEK_DATA && at >= hole.start && at < hole.end) {
            return hole.end;
        }
    }
    return whence == SEEK_HOLE ? disk.size : at;
}

int HoleNumber(off_t offset) {
    for (int i = 0; i < 2; ++i) {
        if (offset >= kHoles[i].start && offset < kHoles[i].end) {
            return i + 1;
        }
    }
    return 0;
}

int FakeFallocate(int, int mode, off_t offset, off_t length) {
    if ((mode & FALLOC_FL_PUNCH_HOLE) != 0) {
        disk.calls.push_back({"punch", offset, length});
        if (disk.punchFailure != 0) {
            errno = disk.punchFailure;
            return -1;
        }
        return 0;
    }
    if (offset >= disk.size) {
        disk.calls.push_back({"block past the end", offset, length});
        errno = disk.blockPastEndFailure;
        return disk.blockPastEndFailure != 0 ? -1 : 0;
    }
    disk.calls.push_back({"reserve", offset, length});
    if (HoleNumber(offset) == disk.reserveFailsAt) {
        errno = disk.reserveFailure;
        return -1;
    }
    return 0;
}

int FakeExtentMap(int, struct fiemap*) {
    errno = EOPNOTSUPP;  // as tmpfs: no extents to show
    return -1;
}

int FakeFstatfs(int, struct statfs* system) {
    *system = {};
    system->f_type = static_cast<decltype(system->f_type)>(disk.fileSystem);
    return 0;
}

int FakeFstatvfs(int, struct statvfs* space) {
    *space = {};
    space->f_frsize = 1;
    space->f_bavail = static_cast<fsblkcnt_t>(disk.freeBytes);
    return 0;
}

ssize_t FakePread(int, void* buffer, std::size_t count, off_t offset) {
    if (disk.readFails) {
        errno = EIO;
        return -1;
    }
    std::memset(buffer, HoleNumber(offset) == disk.writtenHole ? 'w' : 0, count);
    return static_cast<ssize_t>(count);
}

int FakeFtruncate(int, off_t length) {
    disk.calls.push_back({"cut", length, 0});
    return 0;
}

int FakeFutimens(int, const struct timespec times[2]) {
    disk.calls.push_back({"modification time", times[1].tv_sec, 0});
    return 0;
}

int FakeMadvise(void*, std::size_t, int advice) {
    disk.advice.push_back(advice);
    if (advice == MADV_POPULATE_READ) {
        errno = disk.readFaultFailure;
        return disk.readFaultFailure != 0 ? -1 : 0;
    }
    if (disk.cutShortByThen) {
        disk.size = 2 * kPage;
    }
    errno = disk.pagesFailure;
    return disk.pagesFailure != 0 ? -1 : 0;
}

bool FakeLeaseHeld(int) {
    const bool first = std::none_of(disk.calls.begin(), disk.calls.end(),
                                    [](const Call& call) { return call.what == "lease asked"; });
    disk.calls.push_back({"lease asked", 0, 0});
    return disk.leaseHeld && (first || !disk.leaseBrokenAfterFirstAsk);
}

constexpr FileCalls kFakeCalls = {
    FakeFstat,    FakeLseek,     FakeFallocate, FakeExtentMap, FakeFstatfs,
    FakeFstatvfs, FakePread,     FakeFtruncate, FakeFutimens,  FakeMadvise,
    FakeLeaseHeld,
};

constexpr int kFd = 99;  // never used as a descriptor: every call is the fake's

// The reservation of the second hole fails for want of room, after the
// first took its blocks.
void NoRoomForTheSecondHole() {
    disk.reserveFailsAt = 2;
    disk.reserveFailure = ENOSPC;
}

// Measures the rows' pages (the whole file) as the tool would.
RoomNeeded Measure() {
    FileSystemMemo memo;
    RoomNeeded room;
    MeasureRoom(kFakeCalls, &memo, kFd, StatOfTheFile(), 0, kSize, &room);
    return room;
}

// Measures the rows' pages and makes them ready, as the tool would, and
// ends the reservation either way: 0, or the code that refuses the file.
int MakeTheRowsReady() {
    RoomNeeded room = Measure();
    static unsigned char pages[kSize];
    Reservation reservation;
    const int code = MakePagesReady(kFakeCalls, kFd, StatOfTheFile(), room,
                                    {pages, sizeof pages, 0, kSize}, &reservation);
    EndReservation(&reservation);
    FreeRanges(&room.holes);
    return code;
}

TEST(DiskRoom, MeasuresWhatTheStoresWillTake) {
    struct Case {
        const char* what;
        void (*set)();
        off_t needed;
        bool cow;
        bool fits;
    };
    const Case cases[] = {
        {"two holes of a page each", [] {}, 2 * kPage, false, true},
        {"no room for them", [] { disk.freeBytes = kPage; }, 2 * kPage, false, false},
        {"holes that cannot be listed (a failing disk): every page counts",
         [] { disk.seekFailure = EIO; }, kSize, false, true},
        {"a file system that writes every block anew (btrfs)",
         [] { disk.fileSystem = 0x9123683EUL; }, kSize, true, true},
        {"a file system that shows no holes but counts fewer blocks (ntfs-3g)",
         [] { disk.holesKnown = false; }, 2 * kPage, false, true},
        {"no holes and every block there", [] {
             disk.holesKnown = false;
             disk.blocks = kSize / 512;
         }, 0, false, true},
        // A failing search shows whether the holes were looked for.
        {"exactly the blocks its size takes: no hole is looked for", [] {
             disk.seekFailure = EIO;
             disk.blocks = kSize / 512;
         }, 0, false, true},
        {"a block more than its size takes (preallocated, or its attributes'): looked for",
         [] {
             disk.seekFailure = EIO;
             disk.blocks = kSize / 512 + 8;
         }, kSize, false, true},
        {"its last block partly used: whole blocks count", [] {
             disk.seekFailure = EIO;
             disk.size = kSize - 100;
             disk.blocks = kSize / 512;
         }, 0, false, true},
        {"a block short: looked for", [] {
             disk.seekFailure = EIO;
             disk.blocks = kSize / 512 - 8;
         }, kSize, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk = FakeDisk{};
        c.set();
        RoomNeeded room = Measure();
        EXPECT_EQ(room.needed, c.needed);
        EXPECT_EQ(room.cow, c.cow);
        EXPECT_EQ(HasRoomFor(kFakeCalls, kFd, room), c.fits);
        EXPECT_TRUE(disk.calls.empty()) << "measuring changed the file: " << disk.calls[0];
        FreeRanges(&room.holes);
    }
}

// Every way of making the pages ready can fail midway; each row says what
// the tool then asks of the file system, and with what code it refuses the
// file. What was reserved and still reads as zeros is given back, and the
// modification time only while the lease shows nobody else opened the file.
TEST(PageReservation, EachFailureGivesBackWhatTheToolTookAndNothingElse) {
    const Call lease{"lease asked", 0, 0};
    const Call reserve1{"reserve", kHoles[0].start, kPage};
    const Call reserve2{"reserve", kHoles[1].start, kPage};
    const Call punch1{"punch", kHoles[0].start, kPage};
    const Call punch2{"punch", kHoles[1].start, kPage};
    const Call time{"modification time", 1000000000, 0};
    struct Case {
        const char* what;
        void (*set)();
        int code;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"nothing fails", [] {}, 0, {lease, reserve1, reserve2}},
        {"the reservation fails midway (no space)",
         [] { NoRoomForTheSecondHole(); },
         ENOSPC, {lease, reserve1, reserve2, punch1, punch2, lease, time}},
        {"a quota runs out midway",
         [] {
             disk.reserveFailsAt = 2;
             disk.reserveFailure = EDQUOT;
         },
         EDQUOT, {lease, reserve1, reserve2, punch1, punch2, lease, time}},
        {"the lease is broken meanwhile: the time stays",
         [] {
             NoRoomForTheSecondHole();
             disk.leaseBrokenAfterFirstAsk = true;
         },
         ENOSPC, {lease, reserve1, reserve2, punch1, punch2, lease}},
        {"a punch is refused",
         [] {
             NoRoomForTheSecondHole();
             disk.punchFailure = EPERM;
         },
         ENOSPC, {lease, reserve1, reserve2, punch1, punch2, lease, time}},
        {"a reserved block cannot be read back: it is kept",
         [] {
             NoRoomForTheSecondHole();
             disk.readFails = true;
         },
         ENOSPC, {lease, reserve1, reserve2, lease, time}},
        {"another program wrote into a reserved block: it is kept",
         [] {
             NoRoomForTheSecondHole();
             disk.writtenHole = 1;
         },
         ENOSPC, {lease, reserve1, reserve2, punch2, lease, time}},
        {"the file system reserves nothing: the pages find out",
         [] {
             disk.reserveFailsAt = 1;
             disk.reserveFailure = EOPNOTSUPP;
         },
         0, {lease, reserve1}},
        {"a page cannot be made writable: the file was cut short",
         [] {
             disk.pagesFailure = EFAULT;
             disk.cutShortByThen = true;
         },
         EIO, {lease, reserve1, reserve2, punch1, punch2, lease, time}},
        {"a page cannot be made writable: no block past the end either",
         [] {
             disk.pagesFailure = EFAULT;
             disk.blockPastEndFailure = ENOSPC;
         },
         ENOSPC,
         {lease, reserve1, reserve2, lease, {"block past the end", kSize, kPage}, punch1, punch2, lease,
          time}},
        {"a page cannot be made writable: the disk",
         [] { disk.pagesFailure = EFAULT; },
         EIO,
         {lease, reserve1, reserve2, lease, {"block past the end", kSize, kPage}, {"cut", kSize, 0},
          punch1, punch2, lease, time}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk = FakeDisk{};
        c.set();
        const int code = MakeTheRowsReady();
        EXPECT_EQ(code, c.code) << std::strerror(code);
        EXPECT_EQ(disk.calls, c.calls);
    }
}

// On a file system that writes every block anew, a file without holes is
// watched all the same: its pages fail for want of room.
TEST(PageReservation, AFileWithoutHolesIsWatchedWhereEveryBlockIsWrittenAnew) {
    for (const bool cow : {false, true}) {
        disk = FakeDisk{};
        disk.holesKnown = false;
        disk.blocks = kSize / 512;
        disk.fileSystem = cow ? 0x9123683EUL : 0xEF53;
        EXPECT_EQ(MakeTheRowsReady(), 0);
        const std::vector<Call> watched = {{"lease asked", 0, 0}};
        EXPECT_EQ(disk.calls, cow ? watched : std::vector<Call>{}) << "btrfs: " << cow;
    }
}

// On a file system in memory the pages are faulted in for reading first,
// which maps their neighbours writable too; anywhere else that would cost a
// second fault a page, so it is never asked. It is a hint: whatever it
// answers, the writable pass alone judges the pages.
TEST(PageReservation, OnlyPagesInMemoryAreFaultedInForReadingFirst) {
    constexpr int kRead = MADV_POPULATE_READ;
    constexpr int kWrite = MADV_POPULATE_WRITE;
    struct Case {
        const char* what;
        void (*set)();
        int code;
        std::vector<int> advice;
    };
    const Case cases[] = {
        {"ext4", [] {}, 0, {kWrite}},
        {"btrfs", [] { disk.fileSystem = 0x9123683EUL; }, 0, {kWrite}},
        {"tmpfs", [] { disk.fileSystem = 0x01021994UL; }, 0, {kRead, kWrite}},
        {"ramfs", [] { disk.fileSystem = 0x858458F6UL; }, 0, {kRead, kWrite}},
        {"tmpfs on huge pages: a write fault maps 2 MiB already",
         [] {
             disk.fileSystem = 0x01021994UL;
             disk.blockSize = 2 << 20;
         },
         0, {kWrite}},
        {"tmpfs, on a kernel that knows no such advice",
         [] {
             disk.fileSystem = 0x01021994UL;
             disk.readFaultFailure = EINVAL;
         },
         0, {kRead, kWrite}},
        {"tmpfs, a page that cannot be read: the writable pass says why",
         [] {
             disk.fileSystem = 0x01021994UL;
             disk.readFaultFailure = EFAULT;
             disk.pagesFailure = EFAULT;
             disk.cutShortByThen = true;
         },
         EIO, {kRead, kWrite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk = FakeDisk{};
        c.set();
        const int code = MakeTheRowsReady();
        EXPECT_EQ(code, c.code) << std::strerror(code);
        EXPECT_EQ(disk.advice, c.advice);
    }
}

}  // namespace
