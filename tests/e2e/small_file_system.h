// A file system mounted by a test in a directory of its own (tmpfs, ext4,
// btrfs with a quota, NTFS through FUSE, an overlay as containers have),
// unmounted when the test is done. Mounting needs root.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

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
        Unmount(at_);
        if (!under_.empty()) {
            Unmount(under_);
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
    // A process that ran in the file system may still hold it for a moment
    // after the test saw it end; and wine's server, which opens every file a
    // Windows program opens and holds it for the program, was once seen
    // holding an overlay long after the program had ended (found only when
    // the server itself ended). After a grace the file system is detached
    // all the same, so that no later test or run meets it; a holder that is
    // not one of wine's own processes fails the test, named.
    static void Unmount(const std::filesystem::path& at) {
        for (int tries = 0; tries < 100; ++tries) {
            if (umount(at.c_str()) == 0) {
                return;
            }
            if (errno != EBUSY) {
                ADD_FAILURE() << "umount " << at << ": " << std::strerror(errno);
                return;
            }
            usleep(100000);
        }
        std::string winesOwn;
        std::string others;
        HoldersOf(at, winesOwn, others);
        EXPECT_EQ(umount2(at.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        EXPECT_TRUE(others.empty()) << "umount " << at << ": still in use" << others << winesOwn;
        if (others.empty()) {
            std::cerr << "note: " << at << " detached, still in use" << winesOwn << "\n";
        }
    }
    static bool IsWinesOwn(const std::string& name) {
        for (const char* own : {"wineserver", "wineserver64", "services.exe", "winedevice.exe",
                                "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe"}) {
            if (name == own) {
                return true;
            }
        }
        return false;
    }
    static void HoldersOf(const std::filesystem::path& at, std::string& winesOwn,
                          std::string& others) {
        const std::string prefix = at.string() + "/";
        std::error_code ignored;
        for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
            const std::string pid = process.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::vector<std::filesystem::path> links = {process.path() / "cwd",
                                                        process.path() / "root"};
            for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
                links.push_back(fd.path());
            }
            std::ifstream comm(process.path() / "comm");
            std::string name;
            std::getline(comm, name);
            for (const auto& link : links) {
                const std::string target = std::filesystem::read_symlink(link, ignored).string() + "/";
                if (target.compare(0, prefix.size(), prefix) == 0) {
                    (IsWinesOwn(name) ? winesOwn : others) +=
                        "\n  held by " + pid + " (" + name + "): " + link.filename().string() +
                        " -> " + target;
                }
            }
        }
    }
    explicit SmallFileSystem(std::filesystem::path at, std::filesystem::path under = {})
        : at_(std::move(at)), under_(std::move(under)) {}
    std::filesystem::path at_;
    std::filesystem::path under_;  // a second mount beneath, unmounted after it
};

