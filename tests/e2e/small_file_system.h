// A file system mounted by a test in a directory of its own (tmpfs, ext4,
// btrfs with a quota, NTFS through FUSE, an overlay as containers have),
// unmounted when the test is done. Mounting needs root.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class SmallFileSystem {
public:
    // tmpfs of the size given ("8m", and any more options after it:
    // "64m,huge=within_size"), or ext4 in an image file of that many MiB.
    static std::unique_ptr<SmallFileSystem> Tmpfs(const std::filesystem::path& at, const char* size) {
        std::filesystem::create_directory(at);
        const std::string options = std::string("size=") + size;
        if (mount("kestrova-small", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ADD_FAILURE() << "mount tmpfs: " << std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(at));
    }
    static std::unique_ptr<SmallFileSystem> Ext4(const std::filesystem::path& at, int mebibytes) {
        std::filesystem::create_directory(at);
        const std::string image = at.string() + ".img";
        std::ofstream{image};
        std::filesystem::resize_file(image, static_cast<std::uintmax_t>(mebibytes) << 20);
        const std::string command = "mkfs.ext4 -q -F '" + image + "' && mount -o loop '" + image +
                                    "' '" + at.string() + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "could not make and mount " << image;
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(at));
    }
    // btrfs in an image file of that many MiB, with quotas on and a
    // subvolume "limited" that may hold no more than limit ("4M").
    static std::unique_ptr<SmallFileSystem> BtrfsWithQuota(const std::filesystem::path& at,
                                                           int mebibytes, const char* limit) {
        std::filesystem::create_directory(at);
        const std::string image = at.string() + ".img";
        std::ofstream{image};
        std::filesystem::resize_file(image, static_cast<std::uintmax_t>(mebibytes) << 20);
        const std::string dir = "'" + at.string() + "'";
        const std::string command = "mkfs.btrfs -q -f '" + image + "' && mount -o loop '" + image +
                                    "' " + dir + " && btrfs -q quota enable " + dir +
                                    " && btrfs -q subvolume create " + dir + "/limited" +
                                    " && btrfs qgroup limit " + limit + " " + dir + "/limited";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "could not make and mount " << image << " with a quota";
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(at));
    }
    // NTFS in an image file of that many MiB, through ntfs-3g (FUSE), which
    // keeps holes but shows none (SEEK_HOLE finds only the end).
    static std::unique_ptr<SmallFileSystem> Ntfs(const std::filesystem::path& at, int mebibytes) {
        std::filesystem::create_directory(at);
        const std::string image = at.string() + ".img";
        std::ofstream{image};
        std::filesystem::resize_file(image, static_cast<std::uintmax_t>(mebibytes) << 20);
        const std::string command = "mkntfs -F -Q -q '" + image + "' >/dev/null 2>&1 && ntfs-3g '" +
                                    image + "' '" + at.string() + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "could not make and mount " << image << " with ntfs-3g";
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(at));
    }
    // A container's view: overlayfs over a lower layer on tmpfs that holds
    // what is put in at lower before it is mounted (the image), and an upper
    // layer on a small tmpfs (what the container changed).
    // extra: more mount options, ",index=on" say.
    static std::unique_ptr<SmallFileSystem> Overlay(const std::filesystem::path& at,
                                                    const std::filesystem::path& lower,
                                                    const std::filesystem::path& upper,
                                                    const std::string& extra = "") {
        std::filesystem::create_directories(upper);
        if (mount("kestrova-upper", upper.c_str(), "tmpfs", 0, "size=8m") != 0) {
            ADD_FAILURE() << "mount tmpfs: " << std::strerror(errno);
            return nullptr;
        }
        std::filesystem::create_directory(upper / "changed");
        std::filesystem::create_directory(upper / "work");
        std::filesystem::create_directory(at);
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" +
                                    (upper / "changed").string() +
                                    ",workdir=" + (upper / "work").string() + extra;
        if (mount("kestrova-overlay", at.c_str(), "overlay", 0, options.c_str()) != 0) {
            ADD_FAILURE() << "mount overlay: " << std::strerror(errno);
            umount(upper.c_str());
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(at, upper));
    }
    ~SmallFileSystem() {
        EXPECT_EQ(umount(at_.c_str()), 0) << std::strerror(errno);
        if (!under_.empty()) {
            EXPECT_EQ(umount(under_.c_str()), 0) << std::strerror(errno);
        }
    }
    // Where it is mounted.
    const std::filesystem::path& at() const { return at_; }
    // Bytes in use, as df would show them.
    std::uint64_t Used() const {
        struct statvfs space {};
        EXPECT_EQ(statvfs(at_.c_str(), &space), 0);
        return (static_cast<std::uint64_t>(space.f_blocks) - space.f_bfree) * space.f_frsize;
    }
    // Writes a file until no block is left.
    void Fill() const {
        std::ofstream filler(at_ / "filler", std::ios::binary);
        const std::string chunk(65536, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
    }

private:
    explicit SmallFileSystem(std::filesystem::path at, std::filesystem::path under = {})
        : at_(std::move(at)), under_(std::move(under)) {}
    std::filesystem::path at_;
    std::filesystem::path under_;  // a second mount beneath, unmounted after it
};

