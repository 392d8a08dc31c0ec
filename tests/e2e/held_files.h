// Another program holding a file the tool is to open: with a lock on Linux
// (either kind), a read lease (a file server's), or only open, to read or to
// write (a viewer, an editor), which the tool refuses as Windows does;
// without sharing on Windows (through the test probe).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

enum class HoldKind { Flock, RecordLock, ReadLease, OpenToRead, OpenToWrite, NoSharing };

// The ways another program may hold a file on the tool's system.
std::vector<HoldKind> HoldKinds();

// Another process that holds a file of a directory until this goes away.
class HeldFile {
public:
    HeldFile(const std::filesystem::path& directory, const std::string& name, HoldKind kind);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    int release_ = -1;  // the holder lets go when this is closed
    bool held_ = false;
};
