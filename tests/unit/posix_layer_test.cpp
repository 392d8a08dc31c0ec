// The parts of our POSIX layer whose behaviour the tool's messages depend on.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/view_guard.h"
#include "platform/view_pages.h"
#include "support/bitmap_builder.h"
#include "platform/posix/held_leases.h"
#include "platform/posix/wildcard.h"
#include <sys/sysmacros.h>
#include "platform/utf8_calls.h"
#include "unit/layer_open.h"
#include "platform/win32_api.h"
#include "support/scratch_directory.h"

// The unit tests are linked with madvise wrapped (tests/CMakeLists.txt): a
// test can make the layer's population of a file's pages fail, and act as
// another program just before it does.
std::function<int()> populateHook;

extern "C" {
int __real_madvise(void* address, std::size_t length, int advice);
int __wrap_madvise(void* address, std::size_t length, int advice) {
    if (advice == 23 /* MADV_POPULATE_WRITE */ && populateHook) {
        return populateHook();
    }
    return __real_madvise(address, length, advice);
}
}

namespace {

// A kernel that knows MADV_POPULATE_WRITE refuses it for memory that is not
// mapped; qemu-user takes any advice and does nothing.
bool UnderAnEmulator() {
    void* gone = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(gone, 4096);
    return madvise(gone, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
}

// A file of whole pages of 'x' in the scratch directory.
std::filesystem::path WritePages(const ScratchDirectory& scratch, int pages) {
    const auto path = scratch.path() / "cut.bmp";
    std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(pages) * 4096, 'x');
    return path;
}

// A file opened and mapped writable through the layer, as the tool does.
struct LayerView {
    HANDLE file;
    HANDLE mapping;
    unsigned char* view;
    DWORD size;           // as mapped
    FileMeasure measure;  // as opened

    FileView Whole() const { return {file, view, size, &measure}; }
};

LayerView MapThroughTheLayer(const std::filesystem::path& path) {
    LayerView mapped{};
    mapped.file = OpenThroughTheLayer(path.string(), GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_NE(mapped.file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(MeasureOpenFile(mapped.file, &mapped.measure)) << path;
    mapped.mapping = CreateFileMappingA(mapped.file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    EXPECT_NE(mapped.mapping, nullptr) << path;
    mapped.view =
        static_cast<unsigned char*>(MapViewOfFile(mapped.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_NE(mapped.view, nullptr) << path;
    mapped.size = static_cast<DWORD>(std::filesystem::file_size(path));
    return mapped;
}

// The layer holds a file it opened alone by a write lease, and another
// program's open or truncation waits until it lets go; this test's own
// would wait for itself. Cases that act as another program meanwhile give
// the lease up first: the file is then held as on a file system without
// leases, where such a change goes through, and the layer must still tell.
void GiveUpTheLayersLease(const std::filesystem::path& path) {
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat held {};
        if (fstat(fd, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
        }
    }
}

void Release(const LayerView& mapped) {
    UnmapViewOfFile(mapped.view);
    CloseHandle(mapped.mapping);
    CloseHandle(mapped.file);
}

TEST(FormatMessage, WritesTheSystemTextOnlyWhenItFits) {
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const std::string expected = std::string(std::strerror(ENOENT)) + "\r\n";
    char buffer[256];
    const DWORD exact = static_cast<DWORD>(expected.size() + 1);
    EXPECT_EQ(FormatMessageUtf8(flags, nullptr, ENOENT, 0x0400, buffer, exact, nullptr),
              expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(FormatMessageUtf8(flags, nullptr, ENOENT, 0x0400, buffer, exact - 1, nullptr), 0u);
}

TEST(MatchesWildcard, MatchesLikeTheShell) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.bmp", "a.bmp", true},        {"*.bmp", "a.BMP", false},
        {"*.bmp", "a.bmp.bak", false},   {"*.bmp", ".hidden.bmp", false},
        {".*", ".hidden.bmp", true},     {"?.bmp", "a.bmp", true},
        {"?.bmp", "ab.bmp", false},      {"*", "anything", true},
        {"*", ".dot", false},            {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},      {"**x", "x", true},
        {"[ab].bmp", "[ab].bmp", true},  {"[ab].bmp", "a.bmp", false},
        {"tile_??.bmp", "tile_07.bmp", true}, {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(DirectoryPartLength, EndsAtTheLastSlash) {
    EXPECT_EQ(DirectoryPartLength("*.bmp"), 0u);
    EXPECT_EQ(DirectoryPartLength("art/*.bmp"), 4u);
    EXPECT_EQ(DirectoryPartLength("/srv/art/tiles/a.bmp"), 15u);
    EXPECT_EQ(DirectoryPartLength("dir/"), 4u);
    EXPECT_EQ(DirectoryPartLength("back\\slash.bmp"), 0u);
}

// The headers of a file are read without faulting its view in: a page read
// through the view would have to be faulted again to be written.
TEST(CopyFromView, ReadsTheFileWithoutTouchingTheViewsPages) {
    ScratchDirectory scratch;
    Bytes content(3 * 4096);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    scratch.Write("a.bmp", content);
    const auto path = scratch.path() / "a.bmp";
    const LayerView mapped = MapThroughTheLayer(path);
    ASSERT_NE(mapped.view, nullptr);

    unsigned char copied[34];
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_TRUE(CopyFromView(mapped.Whole(), 4096 + 10, copied, sizeof copied));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(Bytes(copied, copied + sizeof copied),
              Bytes(content.begin() + 4096 + 10, content.begin() + 4096 + 10 + sizeof copied));
    // An emulator's own work faults pages of its process now and then.
    if (!UnderAnEmulator()) {
        EXPECT_EQ(after.ru_minflt, before.ru_minflt) << "the view's page was faulted in";
    }

    // What a file cut short no longer holds reads as zero.
    GiveUpTheLayersLease(path);
    std::filesystem::resize_file(path, 20);
    EXPECT_TRUE(CopyFromView(mapped.Whole(), 0, copied, sizeof copied));
    Bytes expected(content.begin(), content.begin() + 20);
    expected.resize(sizeof copied, 0);
    EXPECT_EQ(Bytes(copied, copied + sizeof copied), expected);
    Release(mapped);
}

// A store to a page past the end of the file kills the process with SIGBUS.
// A file cut short after it was mapped must be refused before the first
// store, or it would be left half mirrored; mapping it alone must not fail,
// nor touch it.
TEST(MakeReadyForWriting, RefusesPagesOfAFileCutShortSinceItWasMapped) {
    if (UnderAnEmulator()) {
        GTEST_SKIP() << "this system ignores MADV_POPULATE_WRITE (an emulator)";
    }
    ScratchDirectory scratch;
    const auto path = WritePages(scratch, 3);
    const LayerView mapped = MapThroughTheLayer(path);
    ASSERT_NE(mapped.view, nullptr);
    GiveUpTheLayersLease(path);
    std::filesystem::resize_file(path, 100);

    // The first page is still there; the third is not.
    EXPECT_TRUE(MakeReadyForWriting(mapped.Whole(), 10, 50));
    EXPECT_FALSE(MakeReadyForWriting(mapped.Whole(), 2 * 4096 + 10, 50));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    Release(mapped);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

// What making the pages ready takes from a file that is refused after all
// is given back: the blocks reserved for its holes, as far as they still
// hold only zeros, and its modification time, only where nothing but the
// tool can have written the file since it was measured. The population
// fails here by the test's hand (madvise is wrapped), after another program
// has acted, or not, the way each case says.
TEST(GiveBack, ReturnsOnlyWhatTheToolTookAndTheTimeOnlyWhenItCanTell) {
    enum class Other { None, OpensAndWritesMeanwhile, CutsItShort };
    struct Case {
        const char* what;
        Other other;
    };
    const std::string written(4096, 'Z');
    for (const Case& c : {Case{"nobody else", Other::None},
                          Case{"another program opens and writes", Other::OpensAndWritesMeanwhile},
                          Case{"another program cuts it short", Other::CutsItShort}}) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        const auto path = scratch.path() / "holes.bmp";
        {
            // A page of data, four pages of hole, a page of data.
            std::ofstream file(path, std::ios::binary);
            file << std::string(4096, 'a');
            file.seekp(5 * 4096);
            file << std::string(4096, 'b');
        }
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const LayerView mapped = MapThroughTheLayer(path);
        ASSERT_NE(mapped.view, nullptr);
        volatile unsigned char* const view = mapped.view;
        populateHook = [&] {
            // What the kernel does first: a page faulted in writable, which
            // moves the file's times.
            view[0] = view[0];
            if (c.other != Other::None) {
                GiveUpTheLayersLease(path);
            }
            if (c.other == Other::OpensAndWritesMeanwhile) {
                const int fd = open(path.c_str(), O_RDWR);
                EXPECT_EQ(pwrite(fd, written.data(), written.size(), 2 * 4096), 4096);
                close(fd);
            } else if (c.other == Other::CutsItShort) {
                EXPECT_EQ(truncate(path.c_str(), 4096), 0);
            }
            errno = EFAULT;
            return -1;
        };
        EXPECT_FALSE(MakeReadyForWriting(mapped.Whole(), 10, 6 * 4096 - 20));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
        populateHook = nullptr;
        Release(mapped);

        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string expected = std::string(4096, 'a');
        const bool wrote = c.other == Other::OpensAndWritesMeanwhile;
        if (c.other != Other::CutsItShort) {
            expected += std::string(4096, '\0') + (wrote ? written : std::string(4096, '\0')) +
                        std::string(2 * 4096, '\0') + std::string(4096, 'b');
        }
        EXPECT_TRUE(bytes == expected) << "the file's bytes changed";
        // Its own blocks, and those of the page the other program wrote.
        const blkcnt_t blocks = c.other == Other::CutsItShort ? 8 : before.st_blocks + (wrote ? 8 : 0);
        EXPECT_EQ(after.st_blocks, blocks) << "the holes filled were not given back";
        const bool timeBack = after.st_mtim.tv_sec == old[1].tv_sec && after.st_mtim.tv_nsec == 0;
        EXPECT_EQ(timeBack, c.other == Other::None) << "the time set back over another program's";
    }
}

// A file opened alone is refused as in use while another program has it
// open, to read or to write, or mapped, as Windows refuses it; once that
// program has let go, it opens. For reading alone (a dry run) the same.
TEST(OpenAlone, AFileAnotherProgramHasOpenIsInUse) {
    ScratchDirectory scratch;
    const auto path = WritePages(scratch, 1);
    for (const int flags : {O_RDONLY, O_RDWR}) {
        for (const DWORD access : {GENERIC_READ, GENERIC_READ | GENERIC_WRITE}) {
            SCOPED_TRACE(testing::Message() << "other's flags " << flags << ", access " << access);
            const int other = open(path.c_str(), flags);
            ASSERT_GE(other, 0);
            void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, other, 0);
            ASSERT_NE(mapped, MAP_FAILED);
            close(other);
            // Mapped alone, the file is still open to that program.
            EXPECT_EQ(OpenThroughTheLayer(path.string(), access, 0), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
            munmap(mapped, 4096);
            const HANDLE alone = OpenThroughTheLayer(path.string(), access, 0);
            EXPECT_NE(alone, INVALID_HANDLE_VALUE);
            CloseHandle(alone);
        }
    }
}

// Why the pages could not be made writable, where the fault says only that
// one could not: a file system with no block left says no space, whatever
// room it showed when the file was measured.
TEST(GiveBack, NamesNoSpaceWhenTheDiskFilledMeanwhile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const auto small = scratch.path() / "small";
    std::filesystem::create_directory(small);
    ASSERT_EQ(mount("kestrova-unit", small.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    const auto path = small / "sheet.bmp";
    std::ofstream(path, std::ios::binary) << std::string(3 * 4096, 'x');
    const LayerView mapped = MapThroughTheLayer(path);
    populateHook = [&] {
        // Another program takes the rest of the disk.
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string chunk(4096, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
        errno = EFAULT;
        return -1;
    };
    EXPECT_FALSE(MakeReadyForWriting(mapped.Whole(), 0, 3 * 4096));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOSPC));
    populateHook = nullptr;
    Release(mapped);
    EXPECT_EQ(umount(small.c_str()), 0) << std::strerror(errno);
}

// A store that faults inside the guarded range (here, past the end of a file
// cut short under its view) ends the work there and becomes a result; the
// stores made before it stay made.
struct CutShortView {
    unsigned char* view;
    std::size_t length;
};

void StoreEverywhere(CutShortView& cut) {
    for (std::size_t i = 0; i < cut.length; ++i) {
        cut.view[i] = 'y';
    }
}

void DoNothing(CutShortView&) {}

TEST(RunCatchingViewFaults, TurnsAFaultInsideTheRangeIntoAResult) {
    if (UnderAnEmulator()) {
        GTEST_SKIP() << "qemu-user gives a SIGBUS the address of the page after the one that "
                        "faulted, which here lies past the guarded range";
    }
    ScratchDirectory scratch;
    const auto path = WritePages(scratch, 3);
    const LayerView mapped = MapThroughTheLayer(path);
    ASSERT_NE(mapped.view, nullptr);
    unsigned char* const view = mapped.view;
    CutShortView cut{view, 3 * 4096};

    EXPECT_TRUE(RunCatchingViewFaults(view, 3 * 4096, StoreEverywhere, cut));
    GiveUpTheLayersLease(path);
    std::filesystem::resize_file(path, 4096 + 100);
    SetLastError(NO_ERROR);
    EXPECT_FALSE(RunCatchingViewFaults(view, 3 * 4096, StoreEverywhere, cut));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    // Nested: the inner range does not hold the fault, the outer one does.
    EXPECT_FALSE(RunCatchingViewFaults(view, 3 * 4096, +[](CutShortView& outer) {
        EXPECT_TRUE(RunCatchingViewFaults(outer.view, 10, DoNothing, outer));
        StoreEverywhere(outer);
    }, cut));
    Release(mapped);
}

// A fault outside every guarded range is not the guard's: it ends the
// process as it would have without one, so that a bug is never hidden.
void StoreOutsideTheGuard(const std::filesystem::path& path) {
    const LayerView mapped = MapThroughTheLayer(path);
    GiveUpTheLayersLease(path);
    std::filesystem::resize_file(path, 100);
    CutShortView cut{mapped.view, 2 * 4096};
    // The first page is guarded; the fault comes in the second.
    RunCatchingViewFaults(mapped.view, 4096, StoreEverywhere, cut);
    std::exit(0);
}

TEST(RunCatchingViewFaultsDeathTest, LeavesAFaultOutsideTheRangeFatal) {
    if (UnderAnEmulator()) {
        GTEST_SKIP() << "a death test forks, and fork hangs in an i386 program under qemu-user";
    }
    ScratchDirectory scratch;
    const auto path = WritePages(scratch, 2);
    EXPECT_EXIT(StoreOutsideTheGuard(path), testing::KilledBySignal(SIGBUS), "");
}

}  // namespace

// Leases are found in /proc/locks by their file's device (in hexadecimal)
// and inode, whatever else the line says; locks of other kinds, and leases
// of other files, are not leases on it.
TEST(LeaseListed, FindsALeaseOnTheFileAndNothingElse) {
    const dev_t device = makedev(0xfe, 0x01);
    const char text[] =
        "1: POSIX  ADVISORY  WRITE 4021 fe:01:1182847 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 4022 fe:01:1182847 0 EOF\n"
        "3: LEASE  ACTIVE    READ  4023 fe:01:11828470 0 EOF\n"
        "4: LEASE  BREAKING  READ  4024 fe:00:1182847 0 EOF\n";
    EXPECT_FALSE(LeaseListed(text, sizeof text - 1, device, 1182847));
    const char leased[] = "7: LEASE  ACTIVE    READ  4025 fe:01:1182847 0 EOF\n";
    const char waiting[] = "8: -> LEASE  BREAKER  WRITE 4026 fe:01:1182847 0 EOF";
    const char delegated[] = "9: DELEG  ACTIVE    READ  4027 fe:01:1182847 0 EOF\n";
    for (const char* line : {leased, waiting, delegated}) {
        const std::string both = std::string(text) + line;
        EXPECT_TRUE(LeaseListed(both.data(), both.size(), device, 1182847)) << line;
    }
}
