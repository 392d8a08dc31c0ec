// Every text the tool prints of its own, each in one place: the code that
// prints one names it here, and the papers (README, manual page, Windows
// README) and the tests' vocabulary say the same words. kEveryText, at the
// end, lists them all with the papers that show each; the papers test walks
// it, and fails on a text defined here and not listed there.
//
// A report (a text that ReportFailure completes) ends in ": ". The system's
// text for the failure follows it, ended by the line end; with no system
// text the report's last two characters are dropped instead and a line end
// put in their place. So a report that ends in " : " shows a trailing blank
// when it stands alone ("Error: Invalid bitmap format detected "), and one
// that ends in "): " shows none ("... specified (16)"). A report whose
// words never take a system text ends in "\r\n" instead.
#pragma once

// In a namespace of their own: the tests have names of their own for what
// they expect, and the two must never meet at link time.
namespace texts {

inline constexpr char kBannerText[] =
    "\n"
    "--- Kestrova ---\n"
    "This tool can horizontally flip tiles in a 4/8-bit single-plane\n"
    "bitmap given a specified tile width (in pixels). Use with caution.\n"
    "\n"
    "Version 1.0 (Feb  4 2016)\n"
    "\n";

// The two parameters, as the usage, the help and the dry run's line show them
// (and the command line's table of parameters names them).
#define KESTROVA_PATTERN_PARAMETER "<bitmap file(s)|wildcard>"
#define KESTROVA_WIDTH_PARAMETER "<tile width (pixels)>"
#define KESTROVA_PARAMETERS KESTROVA_PATTERN_PARAMETER " " KESTROVA_WIDTH_PARAMETER

// The one usage line, in the usage text and the help alike.
#define KESTROVA_USAGE_LINE "Usage: %s " KESTROVA_PARAMETERS "\n"

inline constexpr char kUsage[] =
    "Horizontal flip of specified tile dimensions on a 4/8-bit 1-plane bitmap.\n"
    "Invalid number of parameters : %d\n"
    KESTROVA_USAGE_LINE "\n";

// Asked for with --help or -h (and /? on Windows) as the only parameter.
// Its %s are: the program, the line on quoting for the system's shells and
// the program twice again. The list of options follows it, a line an option, from
// the table of options (runtime/command_options.h), then the manual's hint.
inline constexpr char kHelp[] =
    KESTROVA_USAGE_LINE
    "\n"
    "Mirrors every tile of uncompressed 4-bit and 8-bit palettized BMP files left\n"
    "for right, in place: only pixel bytes change, and a file that cannot be\n"
    "mirrored exactly is refused and left as it was. No copy is made, unless\n"
    "--output names a folder for the mirrored copies.\n"
    "%s\n"
    "\n"
    "The tile width is read as a decimal number of pixels (16px is 16), odd\n"
    "widths too: a 9-pixel font takes 9, and 4-bit tiles whose edges fall inside\n"
    "a byte are mirrored pixel by pixel. Every progress line shows the width used.\n"
    "A tile size WxH (16x16) gives the height too: --flip turns every tile top to\n"
    "bottom, --turn half around (mirrored and flipped), and both need it. A sheet\n"
    "whose height is not a whole number of tiles of it is refused, mirrored too.\n"
    "\n"
    "Exit status: 0 when every file was mirrored or refused (also when nothing\n"
    "matched); 1 for a wrong number of parameters or an unusable size, with no\n"
    "file touched; 2 when a file may be partly mirrored (restore it from a copy),\n"
    "after which no further file is touched; 3 when the search failed midway and\n"
    "the matches after the last one shown were not reached.\n"
    "\n"
    "Dry run: %s --dry-run " KESTROVA_PARAMETERS "\n"
    "says, for every file, what a real run would do (mirror it, or the line it\n"
    "would print), and changes nothing: each file is only read. It ends with a\n"
    "count, and its exit status is 0 when every file would be mirrored, 1 when\n"
    "any would be refused or nothing matched.\n"
    "\n"
    "Copies: %s --output DIR " KESTROVA_PARAMETERS "\n"
    "writes each sheet's mirror into the folder DIR under the sheet's own name,\n"
    "and leaves the sheet as it was. A file of that name there is replaced in one\n"
    "step, or kept as it was when the sheet is refused or cannot be written. The\n"
    "exit status is then 1 when any sheet was refused or not written, or nothing\n"
    "matched, so a build stops there.\n"
    "\n";

// The texts that differ with the shells a user types commands in: the
// platform says which family its shells belong to (platform/shell.h). The
// hints are whole lines in the user's own words: each %s is what the user
// typed (the width, a folder, a pattern), quoted for the shell where it
// needs to be (tile/hints.h), never an example's.
struct ShellTexts {
    // The help's line on quoting a pattern (no line end).
    const char* quoteLine;
    // After the usage text, when there are more parameters than two (%s:
    // the program, the pattern the names suggest, the last parameter as the
    // width): null where the shell hands a wildcard over as typed.
    const char* unquotedWildcardHint;
    // After the report of a pattern that found nothing and holds a wildcard
    // in its folder part, which only the last part may hold. POSIX: the
    // folder before the first wildcard, as shown and as a word, the options
    // typed (each with a blank after it), the search in each folder, the
    // width. Windows: the pattern's last part, the folder, then for cmd the
    // folder, the last part, the options and the width, and for PowerShell
    // the same four again. Not shown for a run into an output folder, whose
    // copies from many folders would meet there under one name.
    const char* folderWildcardHint;
    // The last line of the help.
    const char* manualHint;
    // After the usage text, when an option follows the two parameters (%s:
    // the words typed, the options moved first).
    const char* optionsFirstHint;
    // After the report of a folder named where its sheets were meant (%s:
    // the options typed, each with a blank after it; the folder, ending in
    // its separator; the width).
    const char* folderHint;
};

inline constexpr ShellTexts kPosixShellTexts = {
    "Quote the pattern in Unix shells: kestrova '*.bmp' 16",
    "If the shell expanded a wildcard into these names, quote it: %s %s %s\n",
    "Wildcards work in the last part of a pattern only. For every folder under %s:\n"
    "  find %s -type d -exec kestrova %s%s %s ';'\n",
    "The manual: man kestrova.\n",
    "Options come before the pattern and the width: kestrova %s\n",
    "To mirror the sheets in a folder, name them with a wildcard: kestrova %s'%s*.bmp' %s\n",
};

inline constexpr ShellTexts kWindowsShellTexts = {
    "In cmd and PowerShell, quote a pattern with blanks: kestrova \"my art\\*.bmp\" 16",
    nullptr,
    "Wildcards work in the last part of a pattern only. For every %s under %s:\n"
    "  in cmd:        for /r %s %f in (%s) do kestrova %s\"%f\" %s\n"
    "  in PowerShell: Get-ChildItem %s -Recurse -Filter %s | % { kestrova %s$_.FullName %s }\n",
    "The manual: README.txt beside kestrova.exe.\n",
    "Options come before the pattern and the width: kestrova %s\n",
    "To mirror the sheets in a folder, name them with a wildcard: kestrova %s\"%s*.bmp\" %s\n",
};

// After the usage text, when the first parameter looks like an option the
// tool does not know (a misspelt one): %s the word, then the options there
// are (from the table of options).
inline constexpr char kUnknownOptionHint[] = "'%s' is not an option of kestrova; its options: %s\n";

// Where the console window closes with the run (started from Explorer):
// after the usage text, how to run the tool where its lines stay (%s: the
// program's path), and the last line before the tool waits for Enter.
inline constexpr char kOpenConsoleHint[] =
    "This is a command-line tool: open cmd in the folder of your sheets and run it\n"
    "there with a pattern and a tile width, as in:\n"
    "  \"%s\" *.bmp 16\n";
inline constexpr char kPressEnterLine[] = "Press Enter to close this window\n";

// What --version prints: the program's name and its version.
inline constexpr char kVersionLine[] = "kestrova %s\n";

// A dry run's verdict on a file a real run would mirror (the line after its
// progress line; any other verdict is the line the real run would print).
inline constexpr char kWouldMirrorLine[] = "Would be mirrored\r\n";

// A dry run's verdict on a file a run with --output would write the mirror
// of: where it would go.
inline constexpr char kWouldWriteLine[] = "Would be mirrored into '%s'\r\n";

// The same two for a flip or a half turn: what would be done (one of the
// progress line's words below), and for a copy where it would go.
inline constexpr char kWouldTurnLine[] = "Would be %s\r\n";
inline constexpr char kWouldTurnIntoLine[] = "Would be %s into '%s'\r\n";

// A dry run's last line: the files that would be mirrored, and the matches
// that would be refused or could not be opened.
inline constexpr char kDryRunSummary[] =
    "Dry run: %d would be mirrored, %d refused; nothing was changed\r\n";

// The last line of a real run in which any match was refused or could not
// be opened, counted as a dry run counts them; a run in which every match
// was mirrored ends as it always did.
inline constexpr char kRunSummary[] = "Done: %d mirrored, %d refused\r\n";

// Printed before a match is opened, with its path and the width used.
inline constexpr char kProcessingLine[] = "Processing '%s' with tile width %d...\r\n";

// The same where a tile height was given (WxH): the path, the width, the
// height and what is done to each tile (one of the words below).
inline constexpr char kProcessingSizedLine[] = "Processing '%s' with tile size %dx%d, %s...\r\n";
inline constexpr char kMirroredWord[] = "mirrored";
inline constexpr char kFlippedWord[] = "flipped top to bottom";
inline constexpr char kTurnedWord[] = "turned half around";

// A flip or a half turn asked for without a tile height: the line is whole.
inline constexpr char kHeightNeededReport[] =
    "Error: --flip and --turn need the tile height: give the tile size as WxH, as in 16x16\r\n";

// A tile height that is not a number of at least 1 (the line is whole).
inline constexpr char kUnusableHeightReport[] =
    "Error: Tile height (in pixels) must be numeric and > 0\r\n";

// A width that is not a number of at least 2 (the line is whole: no system
// text follows it).
inline constexpr char kUnusableWidthReport[] =
    "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1\r\n";

// The pattern found nothing, or could not be searched.
inline constexpr char kNoMatchReport[] = "Error: '%s' : ";

// The search failed after its first match: the matches after the last
// one shown were not reached.
inline constexpr char kSearchStoppedReport[] =
    "Error: the search for '%s' stopped before every match was reached : ";

// The match could not be opened (also when its path cannot be made).
inline constexpr char kCannotOpenReport[] = "Error: Cannot open '%s' : ";

// The name is a symbolic link (on Windows a link, junction or mount
// point), which is never followed; the line is whole.
inline constexpr char kLinkRefusedReport[] =
    "Error: '%s' is a link, which is not followed: name the file it points to instead\r\n";

// A second name of a file this run has mirrored already (a hard link);
// the line is whole.
inline constexpr char kAlreadyMirroredReport[] =
    "Error: '%s' is the file already mirrored as '%s', left as it is\r\n";

// The folder --output names cannot be written into (not there, no folder,
// not the user's to write): nothing is looked for.
inline constexpr char kOutputFolderReport[] = "Error: Cannot write into '%s' : ";

// A sheet's mirrored copy could not be made or put in its place (a full
// disk, a folder standing under the name): the file of that name is as it
// was, and the sheet too.
inline constexpr char kCannotWriteReport[] = "Error: Cannot write '%s' : ";

// The name a sheet's copy would take in the output folder is the sheet
// itself (the folder is the sheet's, or the name a second one of it); the
// line is whole.
inline constexpr char kOutputIsTheSheetReport[] =
    "Error: '%s' is '%s' itself: a mirrored copy never replaces its sheet\r\n";

// The name a sheet's copy would take holds a copy this run made of another
// sheet (names that differ only where the output folder's file system
// ignores it, such as case); the line is whole.
inline constexpr char kOutputWrittenReport[] =
    "Error: '%s' was written from '%s' in this run, left as it is\r\n";

// The file could not be measured or given a mapping.
inline constexpr char kMappingObjectFailedReport[] = "Error: File mapping object creation failed : ";

// The file could not be mapped, read or made ready for writing.
inline constexpr char kMappingFailedReport[] = "Error: File mapping failed : ";

// Stores that failed midway: the run stops after this file.
inline constexpr char kPartlyMirroredReport[] =
    "Error: '%s' may be partly mirrored (restore it from a copy) : ";

// The refusals of the checks, one for each reason they give; the last shows
// the tile width in pixels.
inline constexpr char kInvalidFormatReport[] = "Error: Invalid bitmap format detected : ";
inline constexpr char kCompressedReport[] = "Error: Bitmap unsupported RLE compression is enabled : ";
inline constexpr char kNotFourOrEightBitReport[] =
    "Error: Bitmap is not in a 4/8-bit, single-planed format : ";
inline constexpr char kNotWholeTilesReport[] =
    "Error: Bitmap dimension size must be an even multiple of tile width specified (%d): ";
// A tile height was given (WxH), and the image's height is not a whole
// number of tiles of it; the line shows the height.
inline constexpr char kNotWholeTileRowsReport[] =
    "Error: Bitmap height must be a whole number of tiles of the height specified (%d): ";

// Which papers show a text (any of them, or-ed together).
enum Papers : unsigned {
    kNoPaper = 0,
    kReadme = 1,         // docs/usage.md, the whole manual beside the sources
    kPackageReadme = 2,  // packaging/README.md, in the tarballs and the package
    kManualPage = 4,     // docs/kestrova.1.in
    kWindowsReadme = 8,  // packaging/windows-README.txt.in
    kLinuxPapers = kReadme | kPackageReadme | kManualPage,
    kEveryPaper = kLinuxPapers | kWindowsReadme,
};

// A text as the papers show it: its %s and %d filled in order with the
// words the papers put there. A report shows as it stands alone.
struct ListedText {
    const char* name;  // the name above (a ShellTexts object's name for its hints)
    const char* text;
    bool report;
    const char* fills[10];
    unsigned papers;
};

inline constexpr ListedText kEveryText[] = {
    // Every run prints it; the papers show runs without it.
    {"kBannerText", kBannerText, false, {}, kNoPaper},
    {"kUsage", kUsage, false, {"N", "PROGRAM"}, kEveryPaper},
    {"kHelp", kHelp, false,
     {"kestrova", kPosixShellTexts.quoteLine, "kestrova", "kestrova"},
     kReadme | kPackageReadme},
    {"kHelp", kHelp, false,
     {"kestrova", kWindowsShellTexts.quoteLine, "kestrova", "kestrova"},
     kWindowsReadme},
    {"kPosixShellTexts", kPosixShellTexts.manualHint, false, {}, kReadme | kPackageReadme},
    {"kPosixShellTexts", kPosixShellTexts.unquotedWildcardHint, false,
     {"PROGRAM", "'*.bmp'", "16"}, kLinuxPapers},
    {"kPosixShellTexts", kPosixShellTexts.folderWildcardHint, false,
     {"art", "art", "", "'{}/*.bmp'", "16"}, kLinuxPapers},
    {"kWindowsShellTexts", kWindowsShellTexts.manualHint, false, {}, kWindowsReadme},
    {"kWindowsShellTexts", kWindowsShellTexts.folderWildcardHint, false,
     {"*.bmp", "art", "art", "*.bmp", "", "16", "art", "*.bmp", "", "16"}, kWindowsReadme},
    {"kPosixShellTexts", kPosixShellTexts.optionsFirstHint, false, {"--dry-run '*.bmp' 16"},
     kLinuxPapers},
    {"kWindowsShellTexts", kWindowsShellTexts.optionsFirstHint, false, {"--dry-run *.bmp 16"},
     kWindowsReadme},
    {"kPosixShellTexts", kPosixShellTexts.folderHint, false, {"", "art/", "16"}, kLinuxPapers},
    {"kWindowsShellTexts", kWindowsShellTexts.folderHint, false, {"", "art\\", "16"},
     kWindowsReadme},
    {"kUnknownOptionHint", kUnknownOptionHint, false,
     {"--dryrun",
      "--dry-run (-n), --output (-o), --flip (-f), --turn (-t), --help (-h), --version (-V)"},
     kEveryPaper},
    {"kOpenConsoleHint", kOpenConsoleHint, false, {"C:\\Tools\\kestrova.exe"}, kWindowsReadme},
    {"kPressEnterLine", kPressEnterLine, false, {}, kWindowsReadme},
    // Its one line is the version alone.
    {"kVersionLine", kVersionLine, false, {"1.0"}, kNoPaper},
    {"kWouldMirrorLine", kWouldMirrorLine, false, {}, kEveryPaper},
    {"kWouldWriteLine", kWouldWriteLine, false, {"OUTPUT"}, kEveryPaper},
    {"kWouldTurnLine", kWouldTurnLine, false, {"WHAT"}, kEveryPaper},
    {"kWouldTurnIntoLine", kWouldTurnIntoLine, false, {"WHAT", "OUTPUT"}, kEveryPaper},
    {"kDryRunSummary", kDryRunSummary, false, {"N", "M"}, kEveryPaper},
    {"kRunSummary", kRunSummary, false, {"N", "M"}, kEveryPaper},
    {"kProcessingLine", kProcessingLine, false, {"NAME", "N"}, kEveryPaper},
    {"kUnusableWidthReport", kUnusableWidthReport, true, {}, kEveryPaper},
    {"kProcessingSizedLine", kProcessingSizedLine, false, {"NAME", "W", "H", "WHAT"}, kEveryPaper},
    {"kMirroredWord", kMirroredWord, false, {}, kEveryPaper},
    {"kFlippedWord", kFlippedWord, false, {}, kEveryPaper},
    {"kTurnedWord", kTurnedWord, false, {}, kEveryPaper},
    {"kHeightNeededReport", kHeightNeededReport, true, {}, kEveryPaper},
    {"kUnusableHeightReport", kUnusableHeightReport, true, {}, kEveryPaper},
    {"kNoMatchReport", kNoMatchReport, true, {"PATTERN"}, kEveryPaper},
    {"kSearchStoppedReport", kSearchStoppedReport, true, {"PATTERN"}, kEveryPaper},
    {"kCannotOpenReport", kCannotOpenReport, true, {"NAME"}, kEveryPaper},
    {"kLinkRefusedReport", kLinkRefusedReport, true, {"NAME"}, kEveryPaper},
    {"kAlreadyMirroredReport", kAlreadyMirroredReport, true, {"NAME", "FIRST"}, kEveryPaper},
    {"kOutputFolderReport", kOutputFolderReport, true, {"DIR"}, kEveryPaper},
    {"kCannotWriteReport", kCannotWriteReport, true, {"OUTPUT"}, kEveryPaper},
    {"kOutputIsTheSheetReport", kOutputIsTheSheetReport, true, {"OUTPUT", "NAME"}, kEveryPaper},
    {"kOutputWrittenReport", kOutputWrittenReport, true, {"OUTPUT", "FIRST"}, kEveryPaper},
    {"kMappingObjectFailedReport", kMappingObjectFailedReport, true, {}, kEveryPaper},
    {"kMappingFailedReport", kMappingFailedReport, true, {}, kEveryPaper},
    {"kPartlyMirroredReport", kPartlyMirroredReport, true, {"NAME"}, kEveryPaper},
    {"kInvalidFormatReport", kInvalidFormatReport, true, {}, kEveryPaper},
    {"kCompressedReport", kCompressedReport, true, {}, kEveryPaper},
    {"kNotFourOrEightBitReport", kNotFourOrEightBitReport, true, {}, kEveryPaper},
    {"kNotWholeTilesReport", kNotWholeTilesReport, true, {"N"}, kEveryPaper},
    {"kNotWholeTileRowsReport", kNotWholeTileRowsReport, true, {"H"}, kEveryPaper},
};

}  // namespace texts
