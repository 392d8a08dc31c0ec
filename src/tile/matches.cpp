#include "tile/matches.h"

#include "platform/c_functions.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "platform/view_guard.h"
#include "platform/win32_api.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/flip_tiles.h"
#include "tile/hints.h"
#include "tile/file_hold.h"
#include "tile/mapped_file.h"
#include "tile/mirrored_copies.h"

namespace {

// What the progress line says is done to each tile. No default: a
// transform added without its word does not build.
const char* WordOf(Transform transform) {
    switch (transform) {
        case Transform::MirrorTiles:
            break;
        case Transform::FlipTiles:
            return texts::kFlippedWord;
        case Transform::TurnTiles:
            return texts::kTurnedWord;
    }
    return texts::kMirroredWord;
}

}  // namespace

void PrintWouldTurnLine(const Job& job, const char* output) {
    const char* what = WordOf(job.transform);
    if (job.transform == Transform::MirrorTiles) {
        if (output == nullptr) {
            PrintText(texts::kWouldMirrorLine);
        } else {
            PrintText(texts::kWouldWriteLine, output);
        }
    } else if (output == nullptr) {
        PrintText(texts::kWouldTurnLine, what);
    } else {
        PrintText(texts::kWouldTurnIntoLine, what, output);
    }
}

void PrintProgressLine(const char* path, const Job& job) {
    if (job.tileHeight == 0) {
        PrintText(texts::kProcessingLine, path, job.tileWidth);
        return;
    }
    PrintText(texts::kProcessingSizedLine, path, job.tileWidth, job.tileHeight,
              WordOf(job.transform));
}

// The enumeration yields bare names; the pattern's directory goes back in
// front of each, or a file of the same name elsewhere would be changed.
bool JoinMatchPath(const char* pattern, const char* name, char (&path)[PathCapacity]) {
    const unsigned directoryLength = DirectoryPartLength(pattern);
    const unsigned nameLength = static_cast<unsigned>(std::strlen(name));
    if (directoryLength + nameLength + 1 > sizeof path) {
        return false;
    }
    for (unsigned i = 0; i < directoryLength; ++i) {
        path[i] = pattern[i];
    }
    for (unsigned i = 0; i <= nameLength; ++i) {
        path[directoryLength + i] = name[i];
    }
    return true;
}

namespace {

// Whether the file of that identity was mirrored earlier in the run: true
// after saying so, with the name it was mirrored under.
bool ReportIfMirrored(const MatchWalk& walk, const FileIdentity& identity, const char* path) {
    const char* first = FindMirrored(walk.mirrored, identity);
    if (first == nullptr) {
        return false;
    }
    // Joined as this name was, so it fits.
    JoinMatchPath(walk.pattern, first, walk.paths->first);
    ReportFailureWithCode(NO_ERROR, texts::kAlreadyMirroredReport, path, walk.paths->first);
    return true;
}

// Whether the file would be mirrored, asked through a read-only open: a file
// that is refused is never opened for writing, which on an overlay file
// system (a container) would already copy it up into the writable layer and
// move its times, and on a share would act on it. The headers are read, not
// mapped: a file that passes is checked again once it is open for writing.
// True when it passed; false after its refusal was reported, as the open for
// writing would have reported it.
bool PassesChecks(HANDLE match, const char* path, const Job& job) {
    const HANDLE file = ReOpenMatch(match, GENERIC_READ, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE) {
        ReportFailure(texts::kCannotOpenReport, path);
        return false;
    }
    const bool passed = HeadersPass(file, job);
    CloseHandle(file);
    return passed;
}

struct FlipWork {
    FileView view;
    Job job;
    // Set by FlipTiles before its first store: once the work has run, it
    // tells an accepted file from a refused one.
    volatile bool storing;
};

void RunFlipWork(FlipWork& work) {
    FlipTiles(work.view, work.job, &work.storing);
}

// Opens the file for writing and mirrors it, its checks made on what is now
// open (again, where it was looked at first). Returns whether it is whole:
// false when its stores failed midway. *written is set to the identity of
// the file opened for writing once it was mirrored; *secondName is set when
// that file was mirrored earlier in the run under another name (said, and
// left alone).
//
// The file opened for writing is the one remembered and the one compared
// with those mirrored before: on an overlay the open copies the file up
// into a file of its own, which breaks a hard link of the image's layer
// in two (each name is then its own file, mirrored once), or, where the
// overlay keeps links, joins the copy made for an earlier name.
bool MirrorMatch(MatchWalk* walk, HANDLE match, const char* path, bool* mirrored,
                 FileIdentity* written, bool* secondName) {
    *mirrored = false;
    *secondName = false;
    MappedFile mapped;
    if (!OpenSheet(match, path, true, &mapped)) {
        return true;
    }
    if (!IdentityOf(mapped.file, written)) {
        ReportFailure(texts::kCannotOpenReport, path);
        CloseMappedFile(&mapped, false);
        return true;
    }
    if (ReportIfMirrored(*walk, *written, path)) {
        *secondName = true;
        CloseMappedFile(&mapped, false);
        return true;
    }
    // Checks and readiness leave a file untouched when they fail; a
    // store that fails after them leaves it partly mirrored, and that
    // is said, with the file's name, rather than crashing on it. Rows
    // that are not mapped go through the walk's buffer, whose reads and
    // writes fail as a view's pages would fault.
    FlipWork work{ViewOf(mapped), walk->job, false};
    bool ran = false;
    if (mapped.view != nullptr) {
        ran = RunCatchingViewFaults(mapped.view, mapped.size, RunFlipWork, work);
    } else if (MakeRowBuffer(&walk->buffer)) {
        ran = FlipTilesThroughBuffer(work.view, work.job, walk->buffer, &work.storing);
    }
    if (!ran && !work.storing) {
        // A page that could not be read, before anything was written:
        // this file is refused as it is, and the run goes on.
        ReportFailure(texts::kMappingFailedReport);
        CloseMappedFile(&mapped, false);
        return true;
    }
    if (!ran) {
        ReportFailure(texts::kPartlyMirroredReport, path);
        CloseMappedFile(&mapped, true);
        return false;
    }
    if (!CloseMappedFile(&mapped, work.storing) && work.storing) {
        // The stores were made, but the file system could not keep them.
        ReportFailure(texts::kPartlyMirroredReport, path);
        return false;
    }
    *mirrored = work.storing;
    return true;
}

struct DryRunWork {
    FileView view;
    Job job;
    bool passed;
};

void RunDryRunWork(DryRunWork& work) {
    work.passed = WouldFlipTiles(work.view, work.job);
}

// What a real run would do with the file that passed its look, said and not
// done: it is opened for reading only, alone as the real run would hold it
// (so a file another program holds is named as held), and judged by the
// same checks and the same measure of the room its stores need. True when
// it would be mirrored; false after the line the real run would print.
bool WouldMirrorMatch(HANDLE match, const char* path, const Job& job) {
    if (!MayWriteFile(match)) {
        ReportFailure(texts::kCannotOpenReport, path);
        return false;
    }
    MappedFile mapped;
    if (!OpenSheet(match, path, false, &mapped)) {
        return false;
    }
    DryRunWork work{ViewOf(mapped), job, false};
    if (mapped.view == nullptr) {
        // Nothing mapped: the headers are read from the file.
        RunDryRunWork(work);
    } else if (!RunCatchingViewFaults(mapped.view, mapped.size, RunDryRunWork, work)) {
        // A header page that could not be read.
        ReportFailure(texts::kMappingFailedReport);
    }
    CloseMappedFile(&mapped, false);
    return work.passed;
}

// The file the match holds: mirrored once in this run at most, checked
// before it is opened for writing. *whole is set false when the run must
// stop.
Verdict ProcessOpenMatch(MatchWalk* walk, HANDLE match, const char* name, const char* path,
                         bool* whole) {
    // A copy's match is only read: nothing here opens it for writing.
    if (walk->output != nullptr) {
        return CopyOpenMatch(walk, match, name, path);
    }
    // Known before the file is opened for writing where it is looked at
    // first, and where a dry run remembers it; elsewhere the open for
    // writing changes nothing of a file, and MirrorMatch tells a second
    // name by the file then open (which spares a small sheet a look at its
    // name).
    const bool look = LookBeforeWriting(walk->search, match);
    FileIdentity identity{};
    if (look || walk->dryRun) {
        if (!IdentityOf(match, &identity)) {
            ReportFailure(texts::kCannotOpenReport, path);
            return Verdict::Refused;
        }
        if (ReportIfMirrored(*walk, identity, path)) {
            return Verdict::SecondName;
        }
    }
    if (look && !PassesChecks(match, path, walk->job)) {
        return Verdict::Refused;
    }
    // Room to remember it is made before it is changed: a file that could
    // not be remembered could be mirrored again under another name.
    if (!MakeRoomToRemember(&walk->mirrored, name)) {
        ReportFailure(texts::kCannotOpenReport, path);
        return Verdict::Refused;
    }
    if (walk->dryRun) {
        if (!WouldMirrorMatch(match, path, walk->job)) {
            return Verdict::Refused;
        }
        RememberMirrored(&walk->mirrored, identity, name);
        PrintWouldTurnLine(walk->job, nullptr);
        return Verdict::Mirrored;
    }
    bool mirrored = false;
    bool secondName = false;
    {
        const FileHold hold;
        FileIdentity written{};
        *whole = MirrorMatch(walk, match, path, &mirrored, &written, &secondName);
        if (mirrored) {
            RememberMirrored(&walk->mirrored, written, name);
        }
        if (!*whole) {
            // A file perhaps partly mirrored is named before the run may end.
            hold.WriteLinesNow();
        }
    }
    if (secondName) {
        return Verdict::SecondName;
    }
    return mirrored ? Verdict::Mirrored : Verdict::Refused;
}

// Counts a match's verdict, which a dry run sums up. A second name of a
// file is that file, counted once under its first name: a build that
// checks with a dry run is not stopped by a harmless alias.
void Count(MatchWalk* walk, Verdict verdict) {
    if (verdict == Verdict::Mirrored) {
        ++walk->wouldMirror;
    } else if (verdict == Verdict::Refused) {
        ++walk->refused;
    }
}

// Whether the last part of the pattern holds a wildcard.
bool LastPartHasWildcard(const char* pattern) {
    for (const char* at = pattern + DirectoryPartLength(pattern); *at != '\0'; ++at) {
        if (*at == '*' || *at == '?') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ProcessMatch(MatchWalk* walk, const char* name) {
    // A request to end the run that came since the last file (in a dry run,
    // since the last match) ends it before this one.
    LetInterruptsThrough();
    char (&path)[PathCapacity] = walk->paths->path;
    if (!JoinMatchPath(walk->pattern, name, path)) {
        PrintProgressLine(name, walk->job);
        ReportFailureWithCode(ERROR_FILENAME_EXCED_RANGE, texts::kCannotOpenReport, name);
        Count(walk, Verdict::Refused);
        return true;
    }
    // Announced before it is opened, so a file that cannot be opened is named twice.
    PrintProgressLine(path, walk->job);
    // The found name goes to the system as one name, or not at all: with a
    // separator or a drive colon in it, it would name another file.
    if (!IsSingleName(name)) {
        ReportFailureWithCode(ERROR_INVALID_NAME, texts::kCannotOpenReport, path);
        Count(walk, Verdict::Refused);
        return true;
    }
    const HANDLE match = OpenMatchUtf8(walk->search, name, path);
    if (match == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        if (failure == FoundLinkError) {
            // Never followed: in a folder others can write, a link is how
            // another file would be changed in the user's name.
            ReportFailureWithCode(NO_ERROR, texts::kLinkRefusedReport, path);
        } else {
            ReportFailure(texts::kCannotOpenReport, path);
            // A folder named alone: its sheets are what was meant.
            if (failure == FoundFolderError && !LastPartHasWildcard(walk->pattern)) {
                PrintFolderHint(path, walk->typed);
            }
        }
        Count(walk, Verdict::Refused);
        return true;
    }
    bool whole = true;
    Count(walk, ProcessOpenMatch(walk, match, name, path, &whole));
    CloseHandle(match);
    return whole;
}
