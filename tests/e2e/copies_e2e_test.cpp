// Mirrored copies in a folder of the user's (--output): each sheet only
// read, its mirror written whole under its own name or nothing written at
// all, whatever stands in the folder, and never the sheet itself. Each case
// runs dry first, which must change nothing and foretell every line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "e2e/run_verdicts.h"
#include "e2e/small_file_system.h"
#include "e2e/tool_runner.h"
#include "support/header_refusals.h"
#include "support/sheet_assertions.h"
#include "support/sheet_cases.h"

namespace {

namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A name in a folder as the tool writes it: the folder as typed, then the
// system's separator.
std::string In(const std::string& folder, const std::string& name) {
    return folder + (ToolIsWindows() ? "\\" : "/") + name;
}

// Runs the tool dry and then for real with --output folder on the pattern
// in directory. The dry run changes nothing anywhere; the real run changes
// nothing outside folder, and each of its verdicts is the one foretold: a
// copy foretold is written silently, any other line is printed again.
// Returns the real run.
ToolRun ExpectCopiesAsForetold(const fs::path& directory, const std::string& folder,
                               const std::string& pattern, const Job& job,
                               RunAs user = RunAs::Caller) {
    std::vector<std::string> words = RunWords(job, pattern);
    words.insert(words.begin(), {"-o", folder});
    std::vector<std::string> dryWords = words;
    dryWords.insert(dryWords.begin(), "--dry-run");
    const auto before = Snapshot(directory);
    const ToolRun dry = RunTool(directory, dryWords, OutputMode::Captured, user);
    EXPECT_TRUE(Snapshot(directory) == before) << "the dry run changed something\n" << dry.output;
    const ToolRun real = RunTool(directory, words, OutputMode::Captured, user);
    auto after = Snapshot(directory);
    for (auto entry = after.begin(); entry != after.end();) {
        entry = fs::path(entry->first).begin()->string() == folder ? after.erase(entry) : ++entry;
    }
    auto sources = before;
    for (auto entry = sources.begin(); entry != sources.end();) {
        entry = fs::path(entry->first).begin()->string() == folder ? sources.erase(entry) : ++entry;
    }
    EXPECT_TRUE(after == sources) << "something outside " << folder << " changed";
    const Verdicts foretold = Parse(dry.output);
    const Verdicts done = Parse(real.output);
    EXPECT_EQ(foretold.byFile.size(), done.byFile.size()) << dry.output << real.output;
    int written = 0;
    int refused = 0;
    for (const auto& [name, verdict] : foretold.byFile) {
        const auto found = done.byFile.find(name);
        if (found == done.byFile.end()) {
            ADD_FAILURE() << name << " was judged but never reached";
            continue;
        }
        const std::string copy = In(folder, fs::path(name).filename().string());
        if (verdict == WouldBeMirroredIntoLine(copy)) {
            ++written;
            EXPECT_EQ(found->second, "") << name << " was foretold written";
        } else {
            ++refused;
            EXPECT_EQ(found->second, verdict) << name;
        }
    }
    EXPECT_EQ(foretold.summary, DryRunSummaryLine(std::to_string(written), std::to_string(refused)));
    EXPECT_EQ(done.summary, refused == 0 ? "" : RunSummaryLine(written, refused));
    EXPECT_EQ(dry.status, refused == 0 ? 0 : 1) << dry.output;
    EXPECT_EQ(real.status, refused == 0 ? 0 : 1) << real.output;
    // Nothing half made is left in the folder.
    for (const auto& entry : fs::directory_iterator(directory / folder)) {
        EXPECT_NE(entry.path().filename().string().rfind(".kestrova-", 0), 0u) << entry.path();
    }
    return real;
}

// Every sheet shape and every refusal the checks know, with a folder, an
// empty file and a link among them, one folder of sheets for each tile
// width they are checked at. The output folder already holds a file under
// the name of one sheet that is written (replaced) and of one that is
// refused (kept as it was).
TEST(Copies, EverySheetIsMirroredIntoTheFolderAndTheSheetsStayAsTheyWere) {
    // By job: the files, and the names of those refused.
    struct Group {
        Job job;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::string> refusals;
    };
    std::map<std::vector<std::string>, Group> byJob;
    for (const HeaderRefusal& c : HeaderRefusals()) {
        Group& group = byJob[JobWords(c.job)];
        group.job = c.job;
        group.files.push_back({c.name, c.file});
        group.refusals.push_back(c.name);
    }
    std::mt19937 random(77);
    int index = 0;
    for (const SheetCase& sheet : SheetCases()) {
        Group& group = byJob[JobWords(sheet.job)];
        group.job = sheet.job;
        group.files.push_back(
            {"sheet-" + std::to_string(index++) + ".bmp", MakeRandomSheet(sheet.shape, random)});
    }
    const Bytes old = MakeSheet({8, 16, 2, false}, [](int x, int) { return x; });
    for (const auto& [words, group] : byJob) {
        SCOPED_TRACE("size " + words.back());
        const std::vector<std::pair<std::string, Bytes>>& files = group.files;
        ScratchDirectory scratch;
        fs::create_directory(scratch.path() / "art");
        fs::create_directory(scratch.path() / "out");
        for (const auto& [name, bytes] : files) {
            WriteBytes(scratch.path() / "art" / name, bytes);
        }
        fs::create_directory(scratch.path() / "art" / "folder.bmp");
        WriteBytes(scratch.path() / "art" / "empty.bmp", {});
        fs::create_symlink(files.front().first, scratch.path() / "art" / "link.bmp");
        // Sheets come after the refusals: the last file is one where there is any.
        const std::string& last = files.back().first;
        if (last.rfind("sheet-", 0) == 0) {
            WriteBytes(scratch.path() / "out" / last, old);
        }
        const std::vector<std::string>& refusals = group.refusals;
        if (!refusals.empty()) {
            WriteBytes(scratch.path() / "out" / refusals.front(), old);
        }
        ExpectCopiesAsForetold(scratch.path(), "out", "art/*.bmp", group.job);
        for (const auto& [name, bytes] : files) {
            const fs::path copy = scratch.path() / "out" / name;
            if (std::find(refusals.begin(), refusals.end(), name) != refusals.end()) {
                if (name == refusals.front()) {
                    EXPECT_EQ(ReadBytes(copy), old) << name << ": refused, and its name's file changed";
                } else {
                    EXPECT_FALSE(fs::exists(copy)) << name << ": refused, and written";
                }
            } else {
                EXPECT_EQ(ReadBytes(copy), TransformTilesByPixel(bytes, group.job)) << name;
            }
        }
        for (const char* never : {"folder.bmp", "empty.bmp", "link.bmp"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path() / "out" / never))) << never;
        }
    }
}

// A link at a copy's name is replaced, and the file it points to never
// written; so is a FIFO (on Linux: under wine, wine's server would open
// it); a file there keeps its permissions (Linux); a folder there is
// refused and stays.
TEST(Copies, WhatStandsAtACopysNameIsReplacedAndNeverFollowed) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "art");
    fs::create_directory(scratch.path() / "out");
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 5 + y; });
    const Bytes victim = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + y * 9; });
    for (const char* name : {"a-link.bmp", "b-fifo.bmp", "c-folder.bmp", "d-file.bmp"}) {
        WriteBytes(scratch.path() / "art" / name, sheet);
    }
    WriteBytes(scratch.path() / "victim.bmp", victim);
    fs::create_symlink("../victim.bmp", scratch.path() / "out" / "a-link.bmp");
    const bool fifo = !ToolIsWindows();
    if (fifo) {
        ASSERT_EQ(mkfifo((scratch.path() / "out" / "b-fifo.bmp").c_str(), 0644), 0);
    }
    fs::create_directory(scratch.path() / "out" / "c-folder.bmp");
    WriteBytes(scratch.path() / "out" / "d-file.bmp", victim);
    fs::permissions(scratch.path() / "out" / "d-file.bmp",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const ToolRun run = ExpectCopiesAsForetold(scratch.path(), "out", "art/*.bmp", MirrorTilesJob(16));
    EXPECT_EQ(Parse(run.output).byFile.at("art/c-folder.bmp"),
              FailureLine(CannotWriteMessage(In("out", "c-folder.bmp")), SystemError::IsDirectory));
    EXPECT_EQ(ReadBytes(scratch.path() / "victim.bmp"), victim);
    for (const char* name : {"a-link.bmp", "b-fifo.bmp", "d-file.bmp"}) {
        const fs::path copy = scratch.path() / "out" / name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << name;
        EXPECT_TRUE(TilesMirrored(sheet, ReadBytes(copy), 16)) << name;
    }
    EXPECT_TRUE(fs::is_directory(scratch.path() / "out" / "c-folder.bmp"));
    if (!ToolIsWindows()) {
        EXPECT_EQ(fs::status(scratch.path() / "out" / "d-file.bmp").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

// By identity, not by name: the sheet's own folder by any path, and a
// hard link of the sheet in the folder, are refused and left as they are.
TEST(Copies, TheSheetItselfIsNeverReplacedByItsCopy) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "art");
    fs::create_directory(scratch.path() / "out");
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 3 + y; });
    WriteBytes(scratch.path() / "art" / "a.bmp", sheet);
    WriteBytes(scratch.path() / "art" / "b.bmp", sheet);
    fs::create_symlink("art", scratch.path() / "same");
    fs::create_hard_link(scratch.path() / "art" / "b.bmp", scratch.path() / "out" / "b.bmp");
    struct Case {
        const char* folder;
        const char* pattern;
        std::vector<std::string> refused;  // the names refused as the sheet itself
    };
    for (const Case& c : {Case{"art", "art/*.bmp", {"a.bmp", "b.bmp"}},
                          Case{"same", "art/*.bmp", {"a.bmp", "b.bmp"}},
                          Case{"out", "art/b.bmp", {"b.bmp"}}}) {
        SCOPED_TRACE(c.folder);
        const ToolRun run =
            ExpectCopiesAsForetold(scratch.path(), c.folder, c.pattern, MirrorTilesJob(16));
        const Verdicts done = Parse(run.output);
        for (const std::string& name : c.refused) {
            EXPECT_EQ(done.byFile.at("art/" + name),
                      OutputIsTheSheetLine(In(c.folder, name), "art/" + name));
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReadBytes(scratch.path() / "art" / "a.bmp"), sheet);
        EXPECT_EQ(ReadBytes(scratch.path() / "art" / "b.bmp"), sheet);
    }
    // And the sheet's folder typed as ".": the copy's name is the sheet's.
    const ToolRun here = RunTool(scratch.path() / "art", {"--output", ".", "a.bmp", "16"});
    EXPECT_TRUE(OutputMatches(here.output, kBanner + ProcessingLine("a.bmp", 16) +
                                               OutputIsTheSheetLine(In(".", "a.bmp"), "a.bmp") +
                                               RunSummaryLine(0, 1)));
    EXPECT_EQ(here.status, 1);
    EXPECT_EQ(ReadBytes(scratch.path() / "art" / "a.bmp"), sheet);
}

// Two sheets whose names differ only in case: on Linux two copies; on
// Windows one name in the output folder, whose first copy the second never
// replaces.
TEST(Copies, ACopyMadeInTheRunIsNeverReplacedByAnother) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "art");
    fs::create_directory(scratch.path() / "out");
    const Bytes upper = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 3 + y; });
    const Bytes lower = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x + 7 * y; });
    WriteBytes(scratch.path() / "art" / "A.bmp", upper);
    WriteBytes(scratch.path() / "art" / "a.bmp", lower);
    const ToolRun run = RunTool(scratch.path(), {"--output", "out", "art/*.bmp", "16"});
    if (!ToolIsWindows()) {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(TilesMirrored(upper, ReadBytes(scratch.path() / "out" / "A.bmp"), 16));
        EXPECT_TRUE(TilesMirrored(lower, ReadBytes(scratch.path() / "out" / "a.bmp"), 16));
        return;
    }
    // Which comes first is the system's order; the first one's copy stays.
    const Verdicts done = Parse(run.output);
    ASSERT_EQ(done.byFile.size(), 2u) << run.output;
    const bool upperFirst = run.output.find("art/A.bmp") < run.output.find("art/a.bmp");
    const std::string first = upperFirst ? "A.bmp" : "a.bmp";
    const std::string second = upperFirst ? "a.bmp" : "A.bmp";
    EXPECT_EQ(done.byFile.at("art/" + second),
              OutputWrittenLine(In("out", second), "art/" + first));
    EXPECT_EQ(run.status, 1);
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
        copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(TilesMirrored(upperFirst ? upper : lower, ReadBytes(copies.front()), 16));
}

// A folder that is not there, is no folder, or is not the user's to write
// into stops the run before any sheet is looked at.
TEST(Copies, AFolderThatCannotBeWrittenIntoStopsTheRunFirst) {
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 32, 4, false}, [](int x, int y) { return x * 3 + y; });
    WriteBytes(scratch.path() / "a.bmp", sheet);
    fs::create_directory(scratch.path() / "locked");
    fs::permissions(scratch.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions(scratch.path() / "a.bmp", fs::perms::all);
    struct Case {
        const char* folder;
        SystemError error;
        bool posixOnly;  // Windows finds a folder's permissions only by making a file
    };
    for (const Case& c : {Case{"missing", SystemError::NoSuchDirectory, false},
                          Case{"a.bmp", SystemError::NotADirectory, false},
                          Case{"locked", SystemError::ReadOnly, true}}) {
        if (c.posixOnly && ToolIsWindows()) {
            continue;
        }
        SCOPED_TRACE(c.folder);
        for (const bool dry : {true, false}) {
            std::vector<std::string> words = {"--output", c.folder, "*.bmp", "16"};
            if (dry) {
                words.insert(words.begin(), "-n");
            }
            const ToolRun run = RunTool(scratch.path(), words, OutputMode::Captured, RunAs::Unprivileged);
            EXPECT_TRUE(OutputMatches(run.output,
                                      kBanner + FailureLine(CannotWriteIntoMessage(c.folder), c.error)));
            EXPECT_EQ(run.status, 1);
        }
    }
    EXPECT_EQ(ReadBytes(scratch.path() / "a.bmp"), sheet);
}

// A disk that fills while a copy is written: that copy is given up whole,
// the old file of its name kept, nothing of the new one left; the sheet
// is as it was, and the run says so with status 1.
TEST(Copies, AFullDiskLeavesTheOldCopyAndNothingOfTheNew) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchDirectory scratch;
    const Bytes sheet = MakeSheet({8, 1024, 512, false}, [](int x, int y) { return x * 3 + y; });
    WriteBytes(scratch.path() / "a.bmp", sheet);
    const auto small = scratch.path() / "out";
    const auto disk = SmallFileSystem::Tmpfs(small, "1m");
    ASSERT_TRUE(disk);
    const Bytes old = MakeSheet({8, 16, 2, false}, [](int x, int) { return x; });
    WriteBytes(small / "a.bmp", old);
    disk->Fill();
    const ToolRun run = RunTool(scratch.path(), {"--output", "out", "a.bmp", "16"});
    EXPECT_TRUE(OutputMatches(run.output,
                              kBanner + ProcessingLine("a.bmp", 16) +
                                  FailureLine(CannotWriteMessage(In("out", "a.bmp")),
                                              SystemError::DiskFull) +
                                  RunSummaryLine(0, 1)));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(small / "a.bmp"), old);
    EXPECT_EQ(ReadBytes(scratch.path() / "a.bmp"), sheet);
    for (const auto& entry : fs::directory_iterator(small)) {
        EXPECT_NE(entry.path().filename().string().rfind(".kestrova-", 0), 0u) << entry.path();
    }
}

// A sheet in a container's image (an overlay's lower layer) is only read:
// nothing of it is copied up into the container's own layer.
TEST(Copies, ASheetInAContainersImageStaysInItsLayer) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting an overlay needs root";
    }
    ScratchDirectory scratch;
    const auto lower = scratch.path() / "image";
    fs::create_directory(lower);
    const Bytes sheet = MakeSheet({4, 32, 4, true}, [](int x, int y) { return (x + y) % 16; });
    WriteBytes(lower / "a.bmp", sheet);
    const auto container =
        SmallFileSystem::Overlay(scratch.path() / "merged", lower, scratch.path() / "upper");
    ASSERT_TRUE(container);
    fs::create_directory(scratch.path() / "out");
    const ToolRun run = RunTool(scratch.path(), {"--output", "out", "merged/a.bmp", "16"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(TilesMirrored(sheet, ReadBytes(scratch.path() / "out" / "a.bmp"), 16));
    EXPECT_TRUE(fs::is_empty(scratch.path() / "upper" / "changed")) << "the sheet was copied up";
    EXPECT_EQ(ReadBytes(scratch.path() / "merged" / "a.bmp"), sheet);
}

}  // namespace
