// End-to-end cases as rows: files put in one directory, one run of the tool
// over all of them, then each file's lines of output and its bytes checked.
#pragma once

#include <string>
#include <vector>

#include "support/bitmap_builder.h"

struct FileCase {
    std::string name;
    Bytes file;
    std::string report;  // the line after its progress line; empty when it is accepted
    Bytes after;         // the file afterwards
    bool directory;      // a directory of that name instead of a file
};

// A file the tool refuses with the report, left as it was.
FileCase Refused(const std::string& name, const Bytes& file, const std::string& report);

// A file the tool accepts, which it leaves as after.
FileCase Accepted(const std::string& name, const Bytes& file, const Bytes& after);

// A directory among the matches, which the tool cannot open.
FileCase Directory(const std::string& name, const std::string& report);

// Puts every case in a new directory and runs the tool once, on the pattern
// with the width; the matches come in the order of their names. Checks the
// exit status (0), the whole output and every file afterwards.
void RunOverFiles(const std::vector<FileCase>& cases, const std::string& pattern,
                  const std::string& width);
// The same for any job: its option and size on the command line.
void RunOverFiles(const std::vector<FileCase>& cases, const std::string& pattern, const Job& job);
