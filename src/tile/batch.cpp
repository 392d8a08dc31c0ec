#include "tile/batch.h"

#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/utf8_calls.h"
#include "platform/win32_api.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/hints.h"
#include "tile/int32.h"
#include "tile/matches.h"

namespace {

// Shown in the usage when the command line could not be split at all.
constexpr char kProgramName[] = "kestrova";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return (c >= 9 && c <= 13) || c == ' ';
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

bool IsOption(const char* parameter) {
    return IsOneOf(parameter, "--dry-run", "-n") || IsOneOf(parameter, "--help", "-h") ||
           IsOneOf(parameter, "--version", "-V") || IsSystemHelpOption(parameter);
}

// Whether a parameter after the first two is an option, which belongs
// before them.
bool OptionAfterParameters(int count, char** arguments, int first) {
    for (int at = first + 2; at < count; ++at) {
        if (IsOption(arguments[at])) {
            return true;
        }
    }
    return false;
}

// Whether the pattern is a folder's path ending in its separator ("art/"),
// which names the folder rather than any file in it.
bool NamesAFolder(const char* pattern) {
    return pattern[0] != '\0' && pattern[DirectoryPartLength(pattern)] == '\0';
}

}  // namespace

int RunBatch(int count, char** arguments) {
    const char* program = arguments[0] != nullptr ? arguments[0] : kProgramName;
    const texts::ShellTexts& shell = TextsOfTheShell();
    // Help and version, asked for alone: what they say, and nothing else.
    if (count == 2 && (IsOneOf(arguments[1], "--help", "-h") || IsSystemHelpOption(arguments[1]))) {
        PrintText(texts::kHelp, program, shell.quoteLine, program, shell.helpNames);
        PrintLines(shell.manualHint);
        return 0;
    }
    if (count == 2 && IsOneOf(arguments[1], "--version", "-V")) {
        PrintText(texts::kVersionLine, KESTROVA_VERSION);
        return 0;
    }
    PrintLines(texts::kBannerText);
    // A dry run is asked for before the two parameters.
    const bool dryRun = count >= 2 && IsOneOf(arguments[1], "--dry-run", "-n");
    const int first = dryRun ? 2 : 1;
    // Exactly two parameters. A third is refused rather than ignored: it is
    // most often a shell's expansion of a wildcard, whose second name would
    // be taken for the width and its first file changed with it.
    if (count - first != 2) {
        PrintText(texts::kUsage, count - first, program);
        if (count - first > 2 && OptionAfterParameters(count, arguments, first)) {
            PrintLines(shell.optionsFirstHint);
        } else if (count - first > 2 && shell.unquotedWildcardHint != nullptr) {
            PrintText(shell.unquotedWildcardHint, program);
        }
        if (ConsoleClosesWithTheRun()) {
            PrintText(texts::kOpenConsoleHint, program);
        }
        return 1;
    }
    const char* pattern = arguments[first];
    std::int32_t tileWidth = ParseDecimal(arguments[first + 1]);
    if (tileWidth < 2) {
        ReportFailureWithCode(NO_ERROR, texts::kUnusableWidthReport);
        return 1;
    }
    // An odd width is taken as the even width below it.
    tileWidth &= ~static_cast<std::int32_t>(1);

    FoundFile found;
    MatchWalk walk{pattern, {}, tileWidth, dryRun, {}, 0, 0, {}};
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
