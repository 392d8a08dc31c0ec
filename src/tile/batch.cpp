#include "tile/batch.h"

#include "platform/c_functions.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/utf8_calls.h"
#include "platform/view_guard.h"
#include "platform/win32_api.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/flip_tiles.h"
#include "tile/int32.h"
#include "tile/mapped_file.h"
#include "tile/mirrored_files.h"

namespace {

// Shown in the usage when the command line could not be split at all.
constexpr char kProgramName[] = "kestrova";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return (c >= 9 && c <= 13) || c == ' ';
}

// The enumeration yields bare names; the pattern's directory goes back in
// front of each, or a file of the same name elsewhere would be changed.
// False when the joined path does not fit.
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

// What one walk over the matches keeps from file to file.
struct Batch {
    const char* pattern;
    FolderSearch search;
    std::int32_t tileWidth;
    MirroredFiles mirrored;
};

// Whether the file would be mirrored, asked through a read-only open: a file
// that is refused is never opened for writing, which on an overlay file
// system (a container) would already copy it up into the writable layer and
// move its times, and on a share would act on it. The
// headers are read, not mapped: a file that passes is checked again once it
// is open for writing. True when it passed; false after its refusal was
// reported, as the open for writing would have reported it.
bool PassesChecks(HANDLE match, const char* path, std::int32_t tileWidth) {
    const HANDLE file = ReOpenFile(match, GENERIC_READ, FILE_SHARE_READ, 0);
    if (file == INVALID_HANDLE_VALUE) {
        ReportFailure(kCannotOpenReport, path);
        return false;
    }
    const bool passed = HeadersPass(file, tileWidth);
    CloseHandle(file);
    return passed;
}

struct FlipJob {
    FileView view;
    std::int32_t tileWidth;
    // Set by FlipTiles before its first store: once the job has run, it
    // tells an accepted file from a refused one.
    volatile bool storing;
};

void RunFlipJob(FlipJob& job) {
    FlipTiles(job.view, job.tileWidth, &job.storing);
}

// Opens the file that passed for writing and mirrors it (its checks are
// made again on what is now open). Returns whether it is whole: false when
// its stores failed midway. *mirrored tells whether it was mirrored.
bool MirrorMatch(HANDLE match, const char* path, std::int32_t tileWidth, bool* mirrored) {
    *mirrored = false;
    MappedFile mapped;
    if (!OpenMappedFile(match, path, true, &mapped)) {
        return true;
    }
    // Checks and readiness leave a file untouched when they fail; a
    // store that fails after them leaves it partly mirrored, and that
    // is said, with the file's name, rather than crashing on it.
    FlipJob job{ViewOf(mapped), tileWidth, false};
    const bool ran = RunCatchingViewFaults(mapped.view, mapped.size, RunFlipJob, job);
    if (!ran && !job.storing) {
        // A page that could not be read, before anything was written:
        // this file is refused as it is, and the run goes on.
        ReportFailure(kMappingFailedReport);
        CloseMappedFile(&mapped, false);
        return true;
    }
    if (!ran) {
        ReportFailure(kPartlyMirroredReport, path);
        CloseMappedFile(&mapped, true);
        return false;
    }
    if (!CloseMappedFile(&mapped, job.storing) && job.storing) {
        // The stores were made, but the file system could not keep them.
        ReportFailure(kPartlyMirroredReport, path);
        return false;
    }
    *mirrored = job.storing;
    return true;
}

// The file the match holds: mirrored once in this run at most, checked
// before it is opened for writing. False when the run must stop.
bool ProcessOpenMatch(Batch* batch, HANDLE match, const char* name, const char* path) {
    FileIdentity identity;
    if (!IdentityOf(match, &identity)) {
        ReportFailure(kCannotOpenReport, path);
        return true;
    }
    if (const char* first = FindMirrored(batch->mirrored, identity)) {
        // Joined as this name was, so it fits.
        static char firstPath[PathCapacity];
        JoinMatchPath(batch->pattern, first, firstPath);
        ReportFailureWithCode(NO_ERROR, kAlreadyMirroredReport, path, firstPath);
        return true;
    }
    if (LookBeforeWriting(batch->search, match) && !PassesChecks(match, path, batch->tileWidth)) {
        return true;
    }
    // Room to remember it is made before it is changed: a file that could
    // not be remembered could be mirrored again under another name.
    if (!MakeRoomToRemember(&batch->mirrored, name)) {
        ReportFailure(kCannotOpenReport, path);
        return true;
    }
    // Whatever ends the run meanwhile waits until the file is released: it
    // is then wholly mirrored or untouched, never half of each.
    HoldInterrupts();
    bool mirrored = false;
    const bool whole = MirrorMatch(match, path, batch->tileWidth, &mirrored);
    if (mirrored) {
        RememberMirrored(&batch->mirrored, identity, name);
    }
    ReleaseInterrupts();
    return whole;
}

// False when the run must stop: the file's stores failed midway.
bool ProcessMatch(Batch* batch, const char* name) {
    // Too large for the stack on Windows; one file is handled at a time.
    static char path[PathCapacity];
    if (!JoinMatchPath(batch->pattern, name, path)) {
        PrintText(kProcessingLine, name, batch->tileWidth);
        ReportFailureWithCode(ERROR_FILENAME_EXCED_RANGE, kCannotOpenReport, name);
        return true;
    }
    // Announced before it is opened, so a file that cannot be opened is named twice.
    PrintText(kProcessingLine, path, batch->tileWidth);
    // The found name goes to the system as one name, or not at all: with a
    // separator or a drive colon in it, it would name another file.
    if (!IsSingleName(name)) {
        ReportFailureWithCode(ERROR_INVALID_NAME, kCannotOpenReport, path);
        return true;
    }
    const HANDLE match = OpenMatchUtf8(batch->search, name, path);
    if (match == INVALID_HANDLE_VALUE) {
        if (GetLastError() == FoundLinkError) {
            // Never followed: in a folder others can write, a link is how
            // another file would be changed in the user's name.
            ReportFailureWithCode(NO_ERROR, kLinkRefusedReport, path);
        } else {
            ReportFailure(kCannotOpenReport, path);
        }
        return true;
    }
    const bool whole = ProcessOpenMatch(batch, match, name, path);
    CloseHandle(match);
    return whole;
}

}  // namespace

std::int32_t ParseDecimal(const char* text) {
    const char* at = text;
    while (IsSpace(*at)) {
        ++at;
    }
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') {
        ++at;
    }
    // Unsigned arithmetic wraps by definition; the result is the same as a
    // 32-bit two's-complement register would hold.
    std::uint32_t value = 0;
    for (; IsDigit(*at); ++at) {
        value = value * 10u + static_cast<std::uint32_t>(*at - '0');
    }
    return ToSigned32(negative ? 0u - value : value);
}

namespace {

// By hand: the Windows build has no C run-time, so no strcmp.
bool SameText(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

bool IsOneOf(const char* parameter, const char* first, const char* second) {
    return SameText(parameter, first) || SameText(parameter, second);
}

}  // namespace

int RunBatch(int count, char** arguments) {
    const char* program = arguments[0] != nullptr ? arguments[0] : kProgramName;
    // Help and version, asked for alone: what they say, and nothing else.
    if (count == 2 && (IsOneOf(arguments[1], "--help", "-h") || IsSystemHelpOption(arguments[1]))) {
        PrintText(kHelp, program);
        PrintLines(ManualHint());
        return 0;
    }
    if (count == 2 && IsOneOf(arguments[1], "--version", "-V")) {
        PrintText(kVersionLine, KESTROVA_VERSION);
        return 0;
    }
    PrintLines(kBannerText);
    // Exactly two parameters. A third is refused rather than ignored: it is
    // most often a shell's expansion of a wildcard, whose second name would
    // be taken for the width and its first file changed with it.
    if (count != 3) {
        PrintText(kUsage, count - 1, program);
        const char* hint = UnquotedWildcardHint();
        if (count > 3 && hint != nullptr) {
            PrintText(hint, program);
        }
        return 1;
    }
    const char* pattern = arguments[1];
    std::int32_t tileWidth = ParseDecimal(arguments[2]);
    if (tileWidth < 2) {
        ReportFailureWithCode(NO_ERROR, kUnusableWidthReport);
        return 1;
    }
    // An odd width is taken as the even width below it.
    tileWidth &= ~static_cast<std::int32_t>(1);

    FoundFile found;
    Batch batch{pattern, {}, tileWidth, {}};
    if (!FindFirstMatchUtf8(pattern, &batch.search, &found)) {
        ReportFailure(kNoMatchReport, pattern);
        return 0;
    }
    bool goOn = true;
    do {
        goOn = ProcessMatch(&batch, found.cFileName);
    } while (goOn && FindNextMatchUtf8(batch.search, &found));
    CloseFolderSearch(batch.search);
    ForgetMirrored(&batch.mirrored);
    // After a file left partly mirrored, no further file is touched.
    return goOn ? 0 : PartlyMirroredStatus;
}
