#include "e2e/run_verdicts.h"

#include <fstream>
#include <iterator>

#include "support/expected_output.h"

namespace fs = std::filesystem;

bool EntryState::operator==(const EntryState& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec && blocks == other.blocks;
}

std::map<std::string, EntryState> Snapshot(const fs::path& root) {
    std::map<std::string, EntryState> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0) {
            continue;
        }
        EntryState state{{}, status.st_mtim, status.st_ctim, status.st_blocks};
        if (S_ISREG(status.st_mode)) {
            std::ifstream in(entry.path(), std::ios::binary);
            state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            state = {{static_cast<std::uint8_t>(status.st_mode >> 12)}, {}, {}, 0};
        }
        // By the entry's own path: fs::relative would follow a link to its file.
        tree[entry.path().lexically_relative(root).string()] = state;
    }
    return tree;
}

Verdicts Parse(const std::string& output) {
    Verdicts verdicts;
    const std::string progress = "Processing '";
    const std::string end = LineEnd();
    std::string* current = nullptr;
    std::size_t at = output.find(progress);
    while (at != std::string::npos && at < output.size()) {
        const std::size_t lineEnd = output.find(end, at);
        const std::size_t next = lineEnd == std::string::npos ? lineEnd : lineEnd + end.size();
        const std::string line = output.substr(at, next == std::string::npos ? next : next - at);
        if (line.compare(0, progress.size(), progress) == 0) {
            // "' with tile width N..." or "' with tile size WxH, ...".
            const std::size_t nameEnd = line.rfind("' with tile ");
            current = &verdicts.byFile[line.substr(progress.size(), nameEnd - progress.size())];
        } else if (line.compare(0, 8, "Dry run:") == 0 || line.compare(0, 6, "Done: ") == 0) {
            verdicts.summary = line;
        } else if (current != nullptr) {
            *current += line;
        }
        at = next;
    }
    return verdicts;
}
