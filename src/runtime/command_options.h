// The command line, read once: the options the tool knows (each in one
// table, with its lines in the help), the two parameters and what they ask
// for, into one record; and the run it asks for, carried out.
#pragma once

#include <cstdint>

#include "runtime/messages.h"
#include "tile/batch.h"

// What an option asks for.
enum class OptionKind { DryRun, Output, Flip, Turn, Help, Version };

// An option: its names, whether it is asked for alone (as the only
// argument) or goes before the two parameters, the value it takes (the
// next argument, or after "=" in its long name; null for none) as the help
// and the synopses name it and as the manual page's synopsis does, and its
// line in the help's list for each family of shells (the names padded to
// one column). The papers show the same lines, and the synopses name the
// options that go before the parameters: a test holds them to this table.
struct OptionSpec {
    OptionKind kind;
    const char* longName;
    const char* shortName;
    bool alone;
    const char* valueName;
    const char* manualValueName;
    const char* posixHelpLine;
    const char* windowsHelpLine;
};

inline constexpr OptionSpec kOptions[] = {
    {OptionKind::DryRun, "--dry-run", "-n", false, nullptr, nullptr,
     "  --dry-run, -n    judge every file, change none\n",
     "  --dry-run, -n    judge every file, change none\n"},
    {OptionKind::Output, "--output", "-o", false, "DIR", "dir",
     "  --output, -o DIR write mirrored copies into the folder DIR, sheets untouched\n",
     "  --output, -o DIR write mirrored copies into the folder DIR, sheets untouched\n"},
    {OptionKind::Flip, "--flip", "-f", false, nullptr, nullptr,
     "  --flip, -f       flip every tile top to bottom (the size as WxH)\n",
     "  --flip, -f       flip every tile top to bottom (the size as WxH)\n"},
    {OptionKind::Turn, "--turn", "-t", false, nullptr, nullptr,
     "  --turn, -t       turn every tile half around (the size as WxH)\n",
     "  --turn, -t       turn every tile half around (the size as WxH)\n"},
    {OptionKind::Help, "--help", "-h", true, nullptr, nullptr,  // and the system's own name (/?)
     "  --help, -h       this text\n",
     "  --help, -h, /?   this text\n"},
    {OptionKind::Version, "--version", "-V", true, nullptr, nullptr,
     "  --version, -V    the version\n",
     "  --version, -V    the version\n"},
};

// What a parameter is.
enum class ParameterKind { Pattern, TileWidth };

// A parameter, in the order the command line takes them: what it is, how
// the usage and the help show it, how the manual page's synopsis names it,
// and its line in the help's list (before the options'). The parser takes
// as many as the table holds, the usage line shows them in its order, and
// a test holds the papers' synopses and help lines to it.
struct ParameterSpec {
    ParameterKind kind;
    const char* usageName;
    const char* manualName;
    const char* helpLine;
};

inline constexpr ParameterSpec kParameters[] = {
    {ParameterKind::Pattern, KESTROVA_PATTERN_PARAMETER, "pattern",
     "  pattern          a sheet's name, or a wildcard (* and ?) in the last part\n"},
    {ParameterKind::TileWidth, KESTROVA_WIDTH_PARAMETER, "tile-width",
     "  tile width       in pixels (16), or the tile size as WxH (16x16)\n"},
};
inline constexpr int kParameterCount = static_cast<int>(sizeof kParameters / sizeof kParameters[0]);

// Whether text is the parameters' usage names, each after a blank but the
// first: the usage line's own words, which are fixed text, are the table's.
constexpr bool IsUsageOfTheParameters(const char* text, int next = 0) {
    if (next == kParameterCount) {
        return *text == '\0';
    }
    if (next > 0) {
        if (*text != ' ') {
            return false;
        }
        ++text;
    }
    const char* name = kParameters[next].usageName;
    for (; *name != '\0'; ++name, ++text) {
        if (*text != *name) {
            return false;
        }
    }
    return IsUsageOfTheParameters(text, next + 1);
}
static_assert(IsUsageOfTheParameters(KESTROVA_PARAMETERS),
              "the usage line must show the table's parameters, in order");

// The position of a parameter of that kind among the parameters.
constexpr int ParameterAt(ParameterKind kind) {
    for (int at = 0; at < kParameterCount; ++at) {
        if (kParameters[at].kind == kind) {
            return at;
        }
    }
    return -1;
}

// What the command line asks for.
enum class Request {
    Run,               // the batch, with the parameters read
    Help,              // the help, and nothing else
    Version,           // the version line, and nothing else
    WrongCount,        // not the table's parameters after the options
    UnusableWidth,     // a width that is not a number of at least 2
    UnusableHeight,    // a height given (WxH) that is not a number of at least 1
    HeightNeeded,      // a flip or a half turn without a tile height
};

// The command line as read: what it asks for, and all that the answer needs.
struct CommandLine {
    const char* program;         // the name the tool was started by
    Request request;
    int parameterCount;          // the arguments after the options
    char* const* parameters;     // the first of them, for the hints that repeat them
    bool optionAfterParameters;  // an option among the arguments after the first two
    const char* unknownOption;   // a first parameter that looks like a misspelt option
    BatchRun run;                // the pattern, the job and the options that shape it
};

// Reads a decimal number: leading blanks, one optional sign, then digits up
// to the first non-digit, in 32-bit arithmetic that wraps. No digits read as 0.
std::int32_t ParseDecimal(const char* text);

// What a tile size says of the height: after the width's digits, an "x"
// (or "X") and digits give it ("16x16"); anything else gives none ("16",
// "16px"), as the width alone has always been read.
enum class TileHeightText { None, Given, Unusable };
TileHeightText ReadTileHeight(const char* size, std::int32_t* height);

// Whether the number's digits are beyond 32-bit signed arithmetic
// (2147483647), where ParseDecimal wraps: such a width is never the one
// typed, and is refused.
bool DecimalWraps(const char* text);

// Reads the argument vector (entry 0 the program's name, which may be null;
// with count 0 the usage counts -1 parameters, as the tool always has):
// help and version asked for alone; else any number of the options that go
// before the parameters, in any order (one that takes a value takes the
// next argument, or what follows "=" in its long name; given twice, the
// last counts), then exactly two parameters, the pattern and the tile size
// (odd widths as they are; one whose digits wrap is unusable; a height
// after an x, which --flip and --turn need). Pure: prints nothing.
CommandLine ReadCommandLine(int count, char** arguments);

// Carries out what the command line asks for and returns the exit status:
// the help or the version (0); the banner, then the usage with its hints
// for a wrong count (1), the report of an unusable width (1), or the batch
// (RunBatch).
int RunCommandLine(const CommandLine& line);
