#include "runtime/command_options.h"

#include "platform/shell.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "tile/hints.h"
#include "tile/int32.h"

namespace {

// Shown in the usage when the command line could not be split at all.
constexpr char kProgramName[] = "kestrova";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return (c >= 9 && c <= 13) || c == ' ';
}

// By hand: the Windows build has no C run-time, so no strcmp.
bool SameText(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The option the argument names, or null. The system's own name for help
// (/? on Windows) is the help option's third name.
const OptionSpec* OptionNamed(const char* argument) {
    for (const OptionSpec& option : kOptions) {
        if (SameText(argument, option.longName) || SameText(argument, option.shortName) ||
            (option.kind == OptionKind::Help && IsSystemHelpOption(argument))) {
            return &option;
        }
    }
    return nullptr;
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

bool DecimalWraps(const char* text) {
    const char* at = text;
    while (IsSpace(*at)) {
        ++at;
    }
    if (*at == '-' || *at == '+') {
        ++at;
    }
    // Leading zeros carry no value; past ten digits any value is too large.
    while (*at == '0') {
        ++at;
    }
    std::uint64_t value = 0;
    for (int digits = 0; IsDigit(*at); ++at, ++digits) {
        if (digits == 10) {
            return true;
        }
        value = value * 10u + static_cast<std::uint64_t>(*at - '0');
    }
    return value > 0x7FFFFFFFu;
}

CommandLine ReadCommandLine(int count, char** arguments) {
    CommandLine line{};
    // A command line that could not be split leaves no entries, and may
    // still name the program.
    line.program = arguments[0] != nullptr ? arguments[0] : kProgramName;
    // Help and version are asked for alone: with anything beside them they
    // are not options but parameters, and the count says so.
    const OptionSpec* only = count == 2 ? OptionNamed(arguments[1]) : nullptr;
    if (only != nullptr && only->alone) {
        line.request = only->kind == OptionKind::Help ? Request::Help : Request::Version;
        return line;
    }
    int first = 1;
    for (; first < count; ++first) {
        const OptionSpec* option = OptionNamed(arguments[first]);
        if (option == nullptr || option->alone) {
            break;
        }
        if (option->kind == OptionKind::DryRun) {
            line.run.dryRun = true;
        }
    }
    line.parameterCount = count - first;
    // Exactly two parameters. A third is refused rather than ignored: it is
    // most often a shell's expansion of a wildcard, whose second name would
    // be taken for the width and its first file changed with it.
    if (line.parameterCount != 2) {
        for (int at = first + 2; at < count; ++at) {
            line.optionAfterParameters = line.optionAfterParameters || OptionNamed(arguments[at]);
        }
        line.request = Request::WrongCount;
        return line;
    }
    line.run.pattern = arguments[first];
    const std::int32_t width = ParseDecimal(arguments[first + 1]);
    // A width whose digits wrapped would be another width than the one
    // typed (4294967312 reads as 16): no sheet is that wide, so it is
    // refused as unusable rather than used as the number it wrapped to.
    if (width < 2 || DecimalWraps(arguments[first + 1])) {
        line.request = Request::UnusableWidth;
        return line;
    }
    // An odd width is taken as the even width below it.
    line.run.job = MirrorTilesJob(width & ~static_cast<std::int32_t>(1));
    line.request = Request::Run;
    return line;
}

namespace {

void PrintHelp(const CommandLine& line) {
    const texts::ShellTexts& shell = TextsOfTheShell();
    PrintText(texts::kHelp, line.program, shell.quoteLine, line.program);
    const bool windows = SystemShellFamily() == ShellFamily::Windows;
    for (const OptionSpec& option : kOptions) {
        PrintLines(windows ? option.windowsHelpLine : option.posixHelpLine);
    }
    PrintLines(shell.manualHint);
}

void PrintUsage(const CommandLine& line) {
    const texts::ShellTexts& shell = TextsOfTheShell();
    PrintText(texts::kUsage, line.parameterCount, line.program);
    if (line.parameterCount > 2 && line.optionAfterParameters) {
        PrintLines(shell.optionsFirstHint);
    } else if (line.parameterCount > 2 && shell.unquotedWildcardHint != nullptr) {
        PrintText(shell.unquotedWildcardHint, line.program);
    }
    if (ConsoleClosesWithTheRun()) {
        PrintText(texts::kOpenConsoleHint, line.program);
    }
}

}  // namespace

int RunCommandLine(const CommandLine& line) {
    // Help and version: what they say, and nothing else.
    switch (line.request) {
        case Request::Help:
            PrintHelp(line);
            return 0;
        case Request::Version:
            PrintText(texts::kVersionLine, KESTROVA_VERSION);
            return 0;
        case Request::WrongCount:
        case Request::UnusableWidth:
        case Request::Run:
            break;
    }
    PrintLines(texts::kBannerText);
    switch (line.request) {
        case Request::WrongCount:
            PrintUsage(line);
            return 1;
        case Request::UnusableWidth:
            ReportFailureWithCode(NO_ERROR, texts::kUnusableWidthReport);
            return 1;
        case Request::Help:
        case Request::Version:
        case Request::Run:
            break;
    }
    return RunBatch(line.run);
}
