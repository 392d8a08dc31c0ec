#include "tile/batch.h"

#include "platform/c_functions.h"
#include "platform/output_folder.h"
#include "platform/paths.h"
#include "platform/utf8_calls.h"
#include "platform/win32_api.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/hints.h"
#include "tile/matches.h"

namespace {

// Whether the pattern is a folder's path ending in its separator ("art/"),
// which names the folder rather than any file in it.
bool NamesAFolder(const char* pattern) {
    return pattern[0] != '\0' && pattern[DirectoryPartLength(pattern)] == '\0';
}

// Whether the folder a pattern like "art/" names is there, with something
// in it: a search for everything in it finds a match.
bool FolderHoldsFiles(const char* folder) {
    static char everything[PathCapacity + 1];  // too large for the stack on Windows
    const std::size_t length = strlen(folder);
    if (length + 2 > sizeof everything) {
        return false;
    }
    memcpy(everything, folder, length);
    everything[length] = '*';
    everything[length + 1] = '\0';
    FolderSearch search;
    FoundFile found;
    if (!FindFirstMatchUtf8(everything, &search, &found)) {
        return false;
    }
    CloseFolderSearch(search);
    return true;
}

}  // namespace

namespace {

int RunOverMatches(const BatchRun& run, const OutputFolder* output);

}  // namespace

int RunBatch(const BatchRun& run) {
    if (run.outputFolder == nullptr) {
        return RunOverMatches(run, nullptr);
    }
    // The folder copies go to is there, and the user's to write into,
    // before any sheet is looked for: a run into a folder mistyped stops at
    // once, with nothing read.
    OutputFolder output;
    if (!OpenOutputFolderUtf8(run.outputFolder, &output)) {
        ReportFailure(texts::kOutputFolderReport, run.outputFolder);
        return RefusedStatus;
    }
    const int status = RunOverMatches(run, &output);
    CloseOutputFolder(output);
    return status;
}

namespace {

int RunOverMatches(const BatchRun& run, const OutputFolder* output) {
    const char* const pattern = run.pattern;
    const bool dryRun = run.dryRun;
    // A build stops where a sheet would not be, or was not, mirrored: a dry
    // run's and a run writing copies say so by their status.
    const bool refusalsFail = dryRun || output != nullptr;
    // One walk a run: its paths are kept here, out of the stack.
    static MatchPaths paths;
    FoundFile found;
    const TypedWords typed{run.optionsText != nullptr ? run.optionsText : "", run.widthText};
    MatchWalk walk{&paths, pattern, typed, {}, run.job, dryRun, {}, 0, 0, {}, output, {}};
    if (!FindFirstMatchUtf8(pattern, &walk.search, &found)) {
        // A folder named with its separator ("art/") matches nothing by its
        // own name; where it is there, it is answered as the folder named
        // without one: the file that cannot be opened, and its sheets.
        if (NamesAFolder(pattern) && FolderHoldsFiles(pattern)) {
            PrintProgressLine(pattern, run.job);
            ReportFailureWithCode(FoundFolderError, texts::kCannotOpenReport, pattern);
            PrintFolderHint(pattern, typed);
            PrintText(dryRun ? texts::kDryRunSummary : texts::kRunSummary, 0, 1);
            return refusalsFail ? RefusedStatus : 0;
        }
        ReportFailure(texts::kNoMatchReport, pattern);
        // Copies made from many folders would meet in the one output folder
        // under one name, each run replacing the last: no line for that.
        if (FolderPartHasWildcard(pattern)) {
            if (output == nullptr) {
                PrintFolderWildcardHint(pattern, typed);
            }
        } else if (NamesAFolder(pattern)) {
            PrintFolderHint(pattern, typed);
        }
        // A build that checks with a dry run first is stopped by a pattern
        // that found nothing (a name mistyped), as by a file refused; so is
        // one that writes copies.
        if (dryRun) {
            PrintText(texts::kDryRunSummary, 0, 0);
        }
        return refusalsFail ? RefusedStatus : 0;
    }
    bool goOn = true;
    do {
        goOn = ProcessMatch(&walk, found.cFileName);
    } while (goOn && FindNextMatchUtf8(walk.search, &found));
    // A search that fails midway is not the end of the list: the matches
    // after it were never reached, and a run that says nothing of them
    // would read as done.
    const bool searchStopped = goOn && GetLastError() != ERROR_NO_MORE_FILES;
    if (searchStopped) {
        ReportFailure(texts::kSearchStoppedReport, pattern);
    }
    CloseFolderSearch(walk.search);
    ForgetMirrored(&walk.mirrored);
    ForgetMirrored(&walk.written);
    FreeRowBuffer(&walk.buffer);
    if (dryRun) {
        PrintText(texts::kDryRunSummary, walk.wouldMirror, walk.refused);
    } else if (goOn && walk.refused != 0) {
        // Among many progress lines a refusal is easily missed, and the
        // status is 0 all the same. A run stopped at a file partly mirrored
        // ends with that file's report instead.
        PrintText(texts::kRunSummary, walk.wouldMirror, walk.refused);
    }
    // After a file left partly mirrored (never in a dry run), no further
    // file is touched.
    if (!goOn) {
        return PartlyMirroredStatus;
    }
    if (searchStopped) {
        return SearchStoppedStatus;
    }
    return refusalsFail && walk.refused != 0 ? RefusedStatus : 0;
}

}  // namespace
