// What the tool prints, written out independently of its sources, for the
// unit and end-to-end tests alike: every message the tests expect is here.
#pragma once

#include <string>
#include <vector>

#include "tile/job.h"

// How the tool under test ends the lines it ends itself (progress lines,
// reports): CR LF for the Windows build (KESTROVA_SYSTEM=windows), LF
// alone elsewhere. The banner, usage and hints end lines with LF everywhere.
std::string LineEnd();

// The text with every line ended as the tool ends it: each LF not after a
// CR takes LineEnd() (the Windows tool ends every line with CR LF).
std::string WithLineEnds(const std::string& text);

// The banner the tool prints first on every run.
extern const char kBanner[];

// The usage text, with the parameter count and program name it shows.
std::string UsageText(const std::string& count, const std::string& program);

// The progress line printed before a match is opened.
std::string ProcessingLine(const std::string& name, int tileWidth);

// The words a command line gives for a job: the option of its transform
// (none for the mirror), then its size (W, or WxH where it has a height).
std::vector<std::string> JobWords(const Job& job);

// The words of a run of the job over the pattern: the option, the
// pattern, the size.
std::vector<std::string> RunWords(const Job& job, const std::string& pattern);

// The progress line of a match for a job, as the tool prints it.
std::string ProcessingLineOf(const std::string& name, const Job& job);

// A dry run's line for a file a real run would mirror, and its last line.
std::string WouldBeMirroredLine();
std::string DryRunSummaryLine(const std::string& wouldMirror, const std::string& refused);
// The last line of a real run that refused any match.
std::string RunSummaryLine(int mirrored, int refused);

// The options as the hint on an unknown one lists them.
extern const char kOptionsListed[];

// Whole lines, as printed with no system error behind them.
std::string UnusableWidthLine();
std::string InvalidFormatLine();
std::string CompressedLine();
std::string NotFourOrEightBitLine();
std::string NotWholeTilesLine(int tileWidth);
std::string NotWholeTileRowsLine(int tileHeight);
// The progress line where a tile height was given, with what is done to
// each tile ("mirrored", "flipped top to bottom", "turned half around"),
// and the refusals of a command line that asks for a flip without a height
// or gives a height of none.
std::string ProcessingSizedLine(const std::string& name, int tileWidth, int tileHeight,
                                const std::string& what);
std::string HeightNeededLine();
std::string UnusableHeightLine();
// A name that is a link, which the tool does not follow.
std::string LinkRefusedLine(const std::string& name);
// A second name of a file mirrored already in this run.
std::string AlreadyMirroredLine(const std::string& name, const std::string& first);

// A run with --output: a dry run's line for a file whose copy would be
// written, where it would go; the copy's name taken by the sheet itself, or
// by a copy this run wrote from another sheet (whole lines).
std::string WouldBeMirroredIntoLine(const std::string& output);
// The same for a flip or a half turn, with what would be done.
std::string WouldBeTurnedLine(const std::string& what);
std::string WouldBeTurnedIntoLine(const std::string& what, const std::string& output);
std::string OutputIsTheSheetLine(const std::string& output, const std::string& name);
std::string OutputWrittenLine(const std::string& output, const std::string& first);
// The folder cannot be written into; a copy could not be written.
std::string CannotWriteIntoMessage(const std::string& folder);
std::string CannotWriteMessage(const std::string& output);

// Messages that a system text completes (FailureLine in the end-to-end
// tests, PosixFailureLine in the unit tests).
std::string NoMatchMessage(const std::string& pattern);
std::string CannotOpenMessage(const std::string& name);
extern const char kMappingObjectFailedMessage[];
extern const char kMappingFailedMessage[];
// A file whose stores failed midway, which the run stops at with this status.
constexpr int kPartlyMirroredStatus = 2;
std::string PartlyMirroredMessage(const std::string& name);
// A search that failed after its first match, which the run ends with this
// status.
constexpr int kSearchStoppedStatus = 3;
std::string SearchStoppedMessage(const std::string& pattern);

// The line for a message ending in " : " completed with the C library's
// text for the code, as our POSIX layer reports it.
std::string PosixFailureLine(const std::string& message, int code);
