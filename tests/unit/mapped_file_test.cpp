// Each step of opening a mapped file that fails is reported with its own
// error code, and whatever the earlier steps opened is released again.
#include "tile/mapped_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

class MappedFileTest : public testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("kestrova-mapped-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        path_ = (directory_ / "a.bmp").string();
        std::ofstream(path_, std::ios::binary) << "BM-some-bytes";
    }
    void TearDown() override {
        for (HANDLE handle : held_) {
            CloseHandle(handle);
        }
        std::filesystem::remove_all(directory_);
    }

    HANDLE OpenPlain() {
        return CreateFileA(path_.c_str(), GENERIC_READ, 1, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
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

    std::filesystem::path directory_;
    std::string path_;
    std::vector<HANDLE> held_;
};

TEST_F(MappedFileTest, OpensMapsAndReleasesTheWholeFile) {
    MappedFile mapped{};
    const std::string output = CaptureOutput([&] { ASSERT_TRUE(OpenMappedFile(path_.c_str(), &mapped)); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(mapped.size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mapped.view), 13), "BM-some-bytes");
    mapped.view[2] = '+';
    CloseMappedFile(&mapped);
    std::ifstream file(path_, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "BM+some-bytes");
}

TEST_F(MappedFileTest, ReportsTheStepThatFailedAndReleasesTheOthers) {
    struct Case {
        std::size_t freeHandles;
        std::string report;
    };
    const std::string tooMany = std::strerror(EMFILE);
    const Case cases[] = {
        {0, "Error: Cannot open '" + path_ + "' : " + tooMany + "\r\n"},
        {1, "Error: File mapping object creation failed : " + tooMany + "\r\n"},
        {2, "Error: File mapping failed : " + tooMany + "\r\n"},
    };
    for (const Case& c : cases) {
        LeaveFreeHandles(c.freeHandles);
        MappedFile mapped{};
        const std::string output =
            CaptureOutput([&] { EXPECT_FALSE(OpenMappedFile(path_.c_str(), &mapped)); });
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
        CaptureOutput([&] { EXPECT_FALSE(OpenMappedFile(path_.c_str(), &mapped)); });
    EXPECT_EQ(output, "Error: File mapping object creation failed : " +
                          std::string(std::strerror(EINVAL)) + "\r\n");
    const HANDLE again = OpenPlain();
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

}  // namespace
