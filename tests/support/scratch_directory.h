// A directory of its own for one test, under the system's temporary
// directory; it and everything in it are removed when the test is done,
// whether its assertions held or not.
#pragma once

#include <filesystem>
#include <string>

#include "support/bitmap_builder.h"

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const Bytes& bytes) const;
    Bytes Read(const std::string& name) const;

private:
    std::filesystem::path path_;
};
