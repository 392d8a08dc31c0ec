#include "tile/batch.h"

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

}  // namespace

int RunBatch(const BatchRun& run) {
    const char* const pattern = run.pattern;
    const bool dryRun = run.dryRun;
    const texts::ShellTexts& shell = TextsOfTheShell();
    // One walk a run: its paths are kept here, out of the stack.
    static MatchPaths paths;
    FoundFile found;
    MatchWalk walk{&paths, pattern, {}, run.job, dryRun, {}, 0, 0, {}};
    if (!FindFirstMatchUtf8(pattern, &walk.search, &found)) {
        ReportFailure(texts::kNoMatchReport, pattern);
        if (FolderPartHasWildcard(pattern)) {
            PrintLines(shell.folderWildcardHint);
        } else if (NamesAFolder(pattern)) {
            PrintFolderHint(pattern);
        }
        // A build that checks with a dry run first is stopped by a pattern
        // that found nothing (a name mistyped), as by a file refused.
        if (dryRun) {
            PrintText(texts::kDryRunSummary, 0, 0);
            return DryRunRefusalStatus;
        }
        return 0;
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
    FreeRowBuffer(&walk.buffer);
    if (dryRun) {
        PrintText(texts::kDryRunSummary, walk.wouldMirror, walk.refused);
    }
    // After a file left partly mirrored (never in a dry run), no further
    // file is touched.
    if (!goOn) {
        return PartlyMirroredStatus;
    }
    if (searchStopped) {
        return SearchStoppedStatus;
    }
    return dryRun && walk.refused != 0 ? DryRunRefusalStatus : 0;
}
