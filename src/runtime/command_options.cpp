#include "runtime/command_options.h"

#include "platform/c_functions.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "runtime/console.h"
#include "runtime/line_format.h"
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
// Past the blanks and the one sign a decimal number may begin with.
const char* PastBlanksAndSign(const char* text) {
    while (IsSpace(*text)) {
        ++text;
    }
    return *text == '-' || *text == '+' ? text + 1 : text;
}

bool SameText(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Where the value follows the long name in the argument ("--output=DIR"),
// or null.
const char* ValueAfterName(const char* argument, const char* longName) {
    for (; *longName != '\0'; ++argument, ++longName) {
        if (*argument != *longName) {
            return nullptr;
        }
    }
    return *argument == '=' ? argument + 1 : nullptr;
}

// The option the argument names, or null; for one that takes a value, the
// value when the argument carries it (*value, else null). The system's own
// name for help (/? on Windows) is the help option's third name.
const OptionSpec* OptionNamed(const char* argument, const char** value = nullptr) {
    for (const OptionSpec& option : kOptions) {
        const char* given = option.valueName != nullptr ? ValueAfterName(argument, option.longName)
                                                        : nullptr;
        if (SameText(argument, option.longName) || SameText(argument, option.shortName) ||
            given != nullptr ||
            (option.kind == OptionKind::Help && IsSystemHelpOption(argument))) {
            if (value != nullptr) {
                *value = given;
            }
            return &option;
        }
    }
    return nullptr;
}

// Whether the argument has the shape of an option: a dash, then letters,
// digits, dashes and equals signs (a name with a dot is a file's). Asked
// only of a first parameter that no option of the table matched.
bool LooksLikeAnOption(const char* argument) {
    if (argument[0] != '-' || argument[1] == '\0') {
        return false;
    }
    for (const char* at = argument + 1; *at != '\0'; ++at) {
        const char c = *at;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' ||
              c == '=')) {
            return false;
        }
    }
    return true;
}

// The options as typed, each a shell word with a blank after it, for the
// hints that repeat the command line: following one must do what was
// asked (copies, a flip, a dry run), not a plain mirror in place. Too large
// for the stack on Windows; one command line a run.
char optionsTyped[8 * PathCapacity];
char optionWord[4 * PathCapacity];

const char* OptionsTyped(char** arguments, int first) {
    LineText text{optionsTyped, 0, sizeof optionsTyped};
    optionsTyped[0] = '\0';
    for (int at = 1; at < first; ++at) {
        AppendText(&text, ShellWord(arguments[at], optionWord, sizeof optionWord));
        AppendText(&text, " ");
    }
    return optionsTyped;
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

TileHeightText ReadTileHeight(const char* size, std::int32_t* height) {
    *height = 0;
    const char* at = PastBlanksAndSign(size);
    while (IsDigit(*at)) {
        ++at;
    }
    if ((*at != 'x' && *at != 'X') || !IsDigit(at[1])) {
        return TileHeightText::None;
    }
    const char* digits = at + 1;
    if (DecimalWraps(digits)) {
        return TileHeightText::Unusable;
    }
    *height = ParseDecimal(digits);
    return *height >= 1 ? TileHeightText::Given : TileHeightText::Unusable;
}

bool DecimalWraps(const char* text) {
    const char* at = PastBlanksAndSign(text);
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
    // The last of --flip and --turn counts; the mirror where neither is given.
    Transform transform = Transform::MirrorTiles;
    int first = 1;
    for (; first < count; ++first) {
        const char* value = nullptr;
        const OptionSpec* option = OptionNamed(arguments[first], &value);
        if (option == nullptr || option->alone) {
            break;
        }
        // A value not carried by the option is the next argument; where
        // none is left, the count of parameters says what is missing.
        if (option->valueName != nullptr && value == nullptr && first + 1 < count) {
            value = arguments[++first];
        }
        if (option->kind == OptionKind::DryRun) {
            line.run.dryRun = true;
        } else if (option->kind == OptionKind::Output) {
            line.run.outputFolder = value;
        } else if (option->kind == OptionKind::Flip) {
            transform = Transform::FlipTiles;
        } else if (option->kind == OptionKind::Turn) {
            transform = Transform::TurnTiles;
        }
    }
    line.parameterCount = count - first;
    line.parameters = arguments + first;
    // Exactly the table's parameters. One more is refused rather than
    // ignored: it is most often a shell's expansion of a wildcard, whose
    // second name would be taken for the width and its first file changed
    // with it.
    if (line.parameterCount != kParameterCount) {
        for (int at = first + kParameterCount; at < count; ++at) {
            line.optionAfterParameters = line.optionAfterParameters || OptionNamed(arguments[at]);
        }
        if (line.parameterCount > 0 && LooksLikeAnOption(arguments[first])) {
            line.unknownOption = arguments[first];
        }
        line.request = Request::WrongCount;
        return line;
    }
    const char* widthText = arguments[first + ParameterAt(ParameterKind::TileWidth)];
    line.run.pattern = arguments[first + ParameterAt(ParameterKind::Pattern)];
    line.run.widthText = widthText;
    line.run.optionsText = OptionsTyped(arguments, first);
    const std::int32_t width = ParseDecimal(widthText);
    // A width whose digits wrapped would be another width than the one
    // typed (4294967312 reads as 16): no sheet is that wide, so it is
    // refused as unusable rather than used as the number it wrapped to.
    if (width < 2 || DecimalWraps(widthText)) {
        line.request = Request::UnusableWidth;
        return line;
    }
    std::int32_t height = 0;
    if (ReadTileHeight(widthText, &height) == TileHeightText::Unusable) {
        line.request = Request::UnusableHeight;
        return line;
    }
    // A flip turns rows within a tile, which only a height says: it is
    // never guessed (a square tile, the sheet's height).
    if (transform != Transform::MirrorTiles && height == 0) {
        line.request = Request::HeightNeeded;
        return line;
    }
    // Any width of 2 or more is the width of the tiles, odd ones too.
    line.run.job = Job{transform, width, height};
    line.request = Request::Run;
    return line;
}

namespace {

void PrintHelp(const CommandLine& line) {
    const texts::ShellTexts& shell = TextsOfTheShell();
    PrintText(texts::kHelp, line.program, shell.quoteLine, line.program, line.program);
    const bool windows = SystemShellFamily() == ShellFamily::Windows;
    for (const ParameterSpec& parameter : kParameters) {
        PrintLines(parameter.helpLine);
    }
    for (const OptionSpec& option : kOptions) {
        PrintLines(windows ? option.windowsHelpLine : option.posixHelpLine);
    }
    PrintLines(shell.manualHint);
}

// Too large for the stack on Windows; one hint a run.
char hintWords[8 * PathCapacity];
char hintWord[4 * PathCapacity];

// By hand, as SameText: the Windows build has no memcmp.
bool SameBytes(const char* a, const char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The hint's words, built in hintWords (AppendText cuts what does not fit).
LineText EmptyHint() {
    hintWords[0] = '\0';
    return LineText{hintWords, 0, sizeof hintWords};
}

void AppendWordToHint(LineText* words, const char* word) {
    if (words->length != 0) {
        AppendText(words, " ");
    }
    AppendText(words, ShellWord(word, hintWord, sizeof hintWord));
}

// The options the tool has, as the hint on a misspelt one lists them.
void PrintUnknownOptionHint(const char* word) {
    LineText words = EmptyHint();
    for (const OptionSpec& option : kOptions) {
        AppendText(&words, words.length == 0 ? "" : ", ");
        AppendText(&words, option.longName);
        AppendText(&words, " (");
        AppendText(&words, option.shortName);
        AppendText(&words, ")");
    }
    PrintText(texts::kUnknownOptionHint, word, hintWords);
}

// The words typed, the options among them (each with the value it takes)
// moved in front of the rest.
void PrintOptionsFirstHint(const CommandLine& line) {
    LineText words = EmptyHint();
    const bool passes[] = {true, false};
    for (const bool options : passes) {
        for (int at = 0; at < line.parameterCount; ++at) {
            const char* value = nullptr;
            const OptionSpec* option = OptionNamed(line.parameters[at], &value);
            const bool takesNext =
                option != nullptr && option->valueName != nullptr && value == nullptr &&
                at + 1 < line.parameterCount;
            if ((option != nullptr) == options) {
                AppendWordToHint(&words, line.parameters[at]);
                if (takesNext) {
                    AppendWordToHint(&words, line.parameters[at + 1]);
                }
            }
            at += takesNext ? 1 : 0;
        }
    }
    PrintText(TextsOfTheShell().optionsFirstHint, hintWords);
}

// The pattern the names a shell expanded suggest: the folder part they
// share, a wildcard, and the extension they share ("sprites/*.bmp").
void PrintExpandedWildcardHint(const CommandLine& line) {
    char* const* names = line.parameters;
    const int nameCount = line.parameterCount - 1;
    const unsigned folder = DirectoryPartLength(names[0]);
    bool sameFolder = true;
    const char* extension = nullptr;
    for (const char* at = names[0] + folder; *at != '\0'; ++at) {
        if (*at == '.') {
            extension = at;
        }
    }
    for (int i = 1; i < nameCount; ++i) {
        sameFolder = sameFolder && DirectoryPartLength(names[i]) == folder &&
                     SameBytes(names[i], names[0], folder);
        const std::size_t length = strlen(names[i]);
        const std::size_t extensionLength = extension != nullptr ? strlen(extension) : 0;
        if (extension != nullptr &&
            (length < extensionLength ||
             !SameBytes(names[i] + length - extensionLength, extension, extensionLength))) {
            extension = nullptr;
        }
    }
    LineText pattern = EmptyHint();
    if (sameFolder && folder < sizeof hintWords) {
        memcpy(hintWords, names[0], folder);
        pattern.length = folder;
        hintWords[folder] = '\0';
    }
    AppendText(&pattern, "*");
    AppendText(&pattern, extension != nullptr ? extension : "");
    static char patternWord[8 * PathCapacity];
    static char widthWord[4 * PathCapacity];
    PrintText(TextsOfTheShell().unquotedWildcardHint, line.program,
              ShellWord(hintWords, patternWord, sizeof patternWord),
              ShellWord(line.parameters[line.parameterCount - 1], widthWord, sizeof widthWord));
}

void PrintUsage(const CommandLine& line) {
    const texts::ShellTexts& shell = TextsOfTheShell();
    PrintText(texts::kUsage, line.parameterCount, line.program);
    if (line.unknownOption != nullptr) {
        PrintUnknownOptionHint(line.unknownOption);
    } else if (line.parameterCount > kParameterCount && line.optionAfterParameters) {
        PrintOptionsFirstHint(line);
    } else if (line.parameterCount > kParameterCount && shell.unquotedWildcardHint != nullptr) {
        PrintExpandedWildcardHint(line);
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
        case Request::UnusableHeight:
        case Request::HeightNeeded:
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
        case Request::UnusableHeight:
            ReportFailureWithCode(NO_ERROR, texts::kUnusableHeightReport);
            return 1;
        case Request::HeightNeeded:
            ReportFailureWithCode(NO_ERROR, texts::kHeightNeededReport);
            return 1;
        case Request::Help:
        case Request::Version:
        case Request::Run:
            break;
    }
    return RunBatch(line.run);
}
