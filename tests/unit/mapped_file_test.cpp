// Each step of opening a mapped file that fails is reported with its own
// error code, and whatever the earlier steps opened is released again.
#include "tile/mapped_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf8_calls.h"
#include "unit/layer_open.h"
#include "support/capture.h"
#include "support/expected_output.h"
#include "support/scratch_directory.h"

// The unit tests are linked with fstat wrapped (tests/CMakeLists.txt), so
// that a test can make one call of the layer fail, or change the file just
// before it, as a racing program would.
namespace {

struct FstatHook {
    int callsToLetPass = -1;  // below 0: never interfere
    std::function<int()> interfere;  // run instead of or before the call; -1 fails it
};
FstatHook fstatHook;

// True when this call is the one to interfere with; counts it otherwise.
// A racing program's open or truncation waits while the layer holds the file
// alone (a write lease); here the racer is this very thread, which would
// wait for itself, so the lease is given up first: the file is then held as
// on a file system without leases, where such a change goes through.
bool InterfereNow(int fd) {
    // The standard streams are measured too (whether output may wait on a
    // reader): not the file's measures.
    if (fstatHook.callsToLetPass < 0 || fd <= 2) {
        return false;
    }
    if (fstatHook.callsToLetPass-- != 0) {
        return false;
    }
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

}  // namespace

// The C library's fstat goes by one of these names, depending on the
// target and on large-file and 64-bit-time support; each wraps the one of
// its own name, which only some targets have.
extern "C" {
int __real_fstat(int fd, void* status) __attribute__((weak));
int __real_fstat64(int fd, void* status) __attribute__((weak));
int __real___fstat64_time64(int fd, void* status) __attribute__((weak));

int __wrap_fstat(int fd, void* status) {
    return InterfereNow(fd) && fstatHook.interfere() != 0 ? -1 : __real_fstat(fd, status);
}
int __wrap_fstat64(int fd, void* status) {
    return InterfereNow(fd) && fstatHook.interfere() != 0 ? -1 : __real_fstat64(fd, status);
}
int __wrap___fstat64_time64(int fd, void* status) {
    return InterfereNow(fd) && fstatHook.interfere() != 0 ? -1
                                                       : __real___fstat64_time64(fd, status);
}
// The layer measures an open descriptor with statx (AT_EMPTY_PATH), which
// tells its birth too: the same measure as fstat, counted alike.
int __real_statx(int fd, const char* name, int flags, unsigned mask, struct statx* status);
int __wrap_statx(int fd, const char* name, int flags, unsigned mask, struct statx* status) {
    const bool descriptor = (flags & AT_EMPTY_PATH) != 0 && name[0] == '\0';
    return descriptor && InterfereNow(fd) && fstatHook.interfere() != 0
               ? -1
               : __real_statx(fd, name, flags, mask, status);
}
}

namespace {

class MappedFileTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = (scratch_.path() / "a.bmp").string();
        std::ofstream(path_, std::ios::binary) << "BM-some-bytes";
        found_ = OpenMatchAt(path_);
        match_ = found_.match;
        ASSERT_NE(match_, INVALID_HANDLE_VALUE);
        // Handles to fill the table with are another file's: one the test
        // holds open itself would keep the sheet from being held alone.
        const std::string other = (scratch_.path() / "other").string();
        std::ofstream(other, std::ios::binary) << "other";
        other_ = OpenMatchAt(other);
        ASSERT_NE(other_.match, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        found_.Close();
        other_.Close();
        for (HANDLE handle : held_) {
            CloseHandle(handle);
        }
    }

    HANDLE OpenPlain() {
        return ReOpenFile(other_.match, GENERIC_READ, FILE_SHARE_READ, 0);
    }

    // Takes every free handle of this process's layer, then gives back `free`.
    void LeaveFreeHandles(std::size_t free) {
        for (HANDLE handle = OpenPlain(); handle != INVALID_HANDLE_VALUE; handle = OpenPlain()) {
            held_.push_back(handle);
        }
        ASSERT_GE(held_.size(), free);
        for (std::size_t i = 0; i < free; ++i) {
            CloseHandle(held_.back());
            held_.pop_back();
        }
    }

    ScratchDirectory scratch_;
    std::string path_;
    std::vector<HANDLE> held_;
    LayerMatch found_;
    LayerMatch other_;
    HANDLE match_ = INVALID_HANDLE_VALUE;  // the file as the search found it
};

TEST_F(MappedFileTest, OpensMapsAndReleasesTheWholeFile) {
    MappedFile mapped{};
    const std::string output = CaptureOutput([&] { ASSERT_TRUE(OpenMappedFile(match_, path_.c_str(), true, &mapped)); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(mapped.size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mapped.view), 13), "BM-some-bytes");
    mapped.view[2] = '+';
    CloseMappedFile(&mapped, false);
    std::ifstream file(path_, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "BM+some-bytes");
}

TEST_F(MappedFileTest, ReportsTheStepThatFailedAndReleasesTheOthers) {
    struct Case {
        std::size_t freeHandles;
        std::string report;
    };
    const Case cases[] = {
        {0, PosixFailureLine(CannotOpenMessage(path_), EMFILE)},
        {1, PosixFailureLine(kMappingObjectFailedMessage, EMFILE)},
        {2, PosixFailureLine(kMappingFailedMessage, EMFILE)},
    };
    for (const Case& c : cases) {
        LeaveFreeHandles(c.freeHandles);
        MappedFile mapped{};
        const std::string output =
            CaptureOutput([&] { EXPECT_FALSE(OpenMappedFile(match_, path_.c_str(), true, &mapped)); });
        EXPECT_EQ(output, c.report) << c.freeHandles;
        // Nothing stays open: the handles given back can all be taken again.
        for (std::size_t i = 0; i < c.freeHandles; ++i) {
            const HANDLE handle = OpenPlain();
            EXPECT_NE(handle, INVALID_HANDLE_VALUE) << c.freeHandles;
            held_.push_back(handle);
        }
        EXPECT_EQ(OpenPlain(), INVALID_HANDLE_VALUE);
        for (HANDLE handle : held_) {
            CloseHandle(handle);
        }
        held_.clear();
    }
}

TEST_F(MappedFileTest, AnEmptyFileCannotBeMapped) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc);
    MappedFile mapped{};
    const std::string output =
        CaptureOutput([&] { EXPECT_FALSE(OpenMappedFile(match_, path_.c_str(), true, &mapped)); });
    EXPECT_EQ(output, PosixFailureLine(kMappingObjectFailedMessage, EINVAL));
    const HANDLE again = OpenPlain();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// OpenMappedFile measures the file, maps it and measures it again; a
// measure that fails, or a file that another program cut short or made
// longer meanwhile, is refused with the file left as it was and nothing open.
TEST_F(MappedFileTest, AFileThatCannotBeMeasuredOrChangesMeanwhileIsRefused) {
    const std::string stale = PosixFailureLine(kMappingFailedMessage, ESTALE);
    auto resizeTo = [this](std::uintmax_t size) {
        return [this, size] {
            std::filesystem::resize_file(path_, size);
            return 0;
        };
    };
    auto failWith = [](int code) {
        return [code] {
            errno = code;
            return -1;
        };
    };
    struct Case {
        const char* name;
        int callsToLetPass;  // the open's measure, then the measure again once the view is made
        std::function<int()> interfere;
        std::string report;
        std::uintmax_t sizeAfter;
    };
    const Case cases[] = {
        {"measure fails", 0, failWith(EIO), PosixFailureLine(CannotOpenMessage(path_), EIO), 13},
        {"cut short after the measure", 1, resizeTo(5), stale, 5},
        {"made longer after the measure", 1, resizeTo(9000), stale, 9000},
        {"second measure fails", 1, failWith(EIO), PosixFailureLine(kMappingFailedMessage, EIO), 13},
    };
    for (const Case& c : cases) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << "BM-some-bytes";
        MappedFile mapped{};
        fstatHook = {c.callsToLetPass, c.interfere};
        const std::string output =
            CaptureOutput([&] { EXPECT_FALSE(OpenMappedFile(match_, path_.c_str(), true, &mapped)) << c.name; });
        fstatHook = {};
        EXPECT_EQ(output, c.report) << c.name;
        EXPECT_EQ(std::filesystem::file_size(path_), c.sizeAfter) << c.name;
        std::string start(5, '\0');
        std::ifstream(path_, std::ios::binary).read(start.data(), 5);
        EXPECT_EQ(start, "BM-so") << c.name;
        // Released: the file can be opened without sharing again.
        const HANDLE again = ReOpenFile(match_, GENERIC_READ | GENERIC_WRITE, 0, 0);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << c.name;
        CloseHandle(again);
    }
}

}  // namespace
