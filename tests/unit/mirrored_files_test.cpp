// The run's memory of the files it mirrored: every file remembered is
// found again under its first name, however the table grew, no other file
// is taken for one of them, and 100,000 files take a few megabytes.
#include "tile/mirrored_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Born at the same moment unless said otherwise.
FileIdentity Identity(DWORD volume, std::uint64_t index, std::uint64_t born = 0x1DB5E0F12345678ull) {
    return {volume, static_cast<DWORD>(index >> 32), static_cast<DWORD>(index),
            static_cast<DWORD>(born >> 32), static_cast<DWORD>(born)};
}

TEST(MirroredFiles, FindsEveryFileUnderItsFirstNameAndNoOther) {
    constexpr std::uint64_t kFiles = 100000;
    MirroredFiles files{};
    for (std::uint64_t i = 0; i < kFiles; ++i) {
        // Dense inode numbers, as a folder's files have, on two volumes,
        // and some past 32 bits.
        const FileIdentity identity = Identity(static_cast<DWORD>(i % 2), i * 3 + (i % 7 == 0 ? 1ull << 40 : 0));
        const std::string name = "sheet" + std::to_string(i) + ".bmp";
        ASSERT_TRUE(MakeRoomToRemember(&files, name.c_str()));
        RememberMirrored(&files, identity, name.c_str());
        // A second name of the same file keeps the first.
        RememberMirrored(&files, identity, "other.bmp");
    }
    for (std::uint64_t i = 0; i < kFiles; ++i) {
        const FileIdentity identity = Identity(static_cast<DWORD>(i % 2), i * 3 + (i % 7 == 0 ? 1ull << 40 : 0));
        const char* first = FindMirrored(files, identity);
        ASSERT_NE(first, nullptr) << i;
        EXPECT_EQ(std::string(first), "sheet" + std::to_string(i) + ".bmp");
        // The same index on the other volume, and one never mirrored.
        EXPECT_EQ(FindMirrored(files, Identity(static_cast<DWORD>(i % 2) + 2, i * 3)), nullptr);
        EXPECT_EQ(FindMirrored(files, Identity(static_cast<DWORD>(i % 2), i * 3 + 2)), nullptr);
        // A new file given the number of a mirrored one that was deleted.
        const std::uint64_t index = i * 3 + (i % 7 == 0 ? 1ull << 40 : 0);
        EXPECT_EQ(FindMirrored(files, Identity(static_cast<DWORD>(i % 2), index, 0x1DB5E0F12345679ull)),
                  nullptr);
    }
    EXPECT_EQ(files.used, kFiles);
    const std::size_t bytes = files.capacity * (sizeof(FileIdentity) + sizeof(std::size_t)) +
                              files.namesCapacity;
    EXPECT_LT(bytes, 16u << 20);
    ForgetMirrored(&files);
    EXPECT_EQ(FindMirrored(files, Identity(0, 0)), nullptr);
}

}  // namespace
