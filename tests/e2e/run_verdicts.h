// What the end-to-end tests that compare two runs look at: every entry of
// a folder as it stands (to tell what a run changed), and the lines a run
// printed for each file it reached.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/bitmap_builder.h"

// An entry as it stands: a regular file by its bytes, times and blocks;
// anything else (a folder, a link, a FIFO) by its kind alone.
struct EntryState {
    Bytes bytes;
    timespec modified;
    timespec changed;
    blkcnt_t blocks;
    bool operator==(const EntryState& other) const;
};

// Every entry under root, by its path from root.
std::map<std::string, EntryState> Snapshot(const std::filesystem::path& root);

// The lines a run printed after each file's progress line, by the name in
// that line, and its last line where that is a count (the dry run's, or a
// real run's that refused any file; empty otherwise).
struct Verdicts {
    std::map<std::string, std::string> byFile;
    std::string summary;
};

Verdicts Parse(const std::string& output);
