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

// False when the run must stop: the file's stores failed midway.
bool ProcessMatch(const char* pattern, const char* name, std::int32_t tileWidth) {
    // Too large for the stack on Windows; one file is handled at a time.
    static char path[PathCapacity];
    if (!JoinMatchPath(pattern, name, path)) {
        PrintText(kProcessingLine, name, tileWidth);
        ReportFailureWithCode(ERROR_FILENAME_EXCED_RANGE, kCannotOpenReport, name);
        return true;
    }
    // Announced before it is opened, so a file that cannot be opened is named twice.
    PrintText(kProcessingLine, path, tileWidth);
    // The found name goes to the system as one name, or not at all: with a
    // separator or a drive colon in it, the joined path names another file.
    if (!IsSingleName(name)) {
        ReportFailureWithCode(ERROR_INVALID_NAME, kCannotOpenReport, path);
        return true;
    }
    // Whatever ends the run meanwhile waits until the file is released: it
    // is then wholly mirrored or untouched, never half of each.
    HoldInterrupts();
    MappedFile mapped;
    bool whole = true;
    if (OpenMappedFile(path, &mapped)) {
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
        } else if (!ran) {
            ReportFailure(kPartlyMirroredReport, path);
            CloseMappedFile(&mapped, true);
            whole = false;
        } else if (!CloseMappedFile(&mapped, job.storing) && job.storing) {
            // The stores were made, but the file system could not keep them.
            ReportFailure(kPartlyMirroredReport, path);
            whole = false;
        }
    }
    ReleaseInterrupts();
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
        PrintText("%s", ManualHint());
        return 0;
    }
    if (count == 2 && IsOneOf(arguments[1], "--version", "-V")) {
        PrintText(kVersionLine, KESTROVA_VERSION);
        return 0;
    }
    PrintText("%s", kBannerText);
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
    HANDLE search = FindFirstFileUtf8(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        ReportFailure(kNoMatchReport, pattern);
        return 0;
    }
    bool goOn = true;
    do {
        goOn = ProcessMatch(pattern, found.cFileName, tileWidth);
    } while (goOn && FindNextFileUtf8(search, &found));
    FindClose(search);
    // After a file left partly mirrored, no further file is touched.
    return goOn ? 0 : PartlyMirroredStatus;
}
