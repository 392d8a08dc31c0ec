#include "e2e/file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/output_matching.h"
#include "e2e/processes.h"
#include "support/expected_output.h"
#include "support/scratch_directory.h"

FileCase Refused(const std::string& name, const Bytes& file, const std::string& report) {
    return {name, file, report, file, false};
}

FileCase Accepted(const std::string& name, const Bytes& file, const Bytes& after) {
    return {name, file, "", after, false};
}

FileCase Directory(const std::string& name, const std::string& report) {
    return {name, {}, report, {}, true};
}

void RunOverFiles(const std::vector<FileCase>& cases, const std::string& pattern,
                  const std::string& width) {
    RunOverFiles(cases, pattern, MirrorTilesJob(std::stoi(width)));
}

void RunOverFiles(const std::vector<FileCase>& cases, const std::string& pattern, const Job& job) {
    ScratchDirectory scratch;
    std::vector<FileCase> sorted = cases;
    std::sort(sorted.begin(), sorted.end(),
              [](const FileCase& a, const FileCase& b) { return a.name < b.name; });
    std::string expected = kBanner;
    int refused = 0;
    for (const FileCase& c : sorted) {
        if (c.directory) {
            std::filesystem::create_directory(scratch.path() / c.name);
        } else {
            scratch.Write(c.name, c.file);
        }
        expected += ProcessingLineOf(c.name, job) + c.report;
        refused += c.report.empty() ? 0 : 1;
    }
    if (refused != 0) {
        expected += RunSummaryLine(static_cast<int>(sorted.size()) - refused, refused);
    }
    const ToolRun run = RunTool(scratch.path(), RunWords(job, pattern));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(OutputMatches(run.output, expected));
    for (const FileCase& c : sorted) {
        if (c.directory) {
            EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / c.name)) << c.name;
        } else {
            EXPECT_EQ(scratch.Read(c.name), c.after) << c.name;
        }
    }
}
