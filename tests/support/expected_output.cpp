#include "support/expected_output.h"

#include <cstdlib>
#include <cstring>

// The empty first and last lines are part of the text, so an exact comparison needs them.
const char kBanner[] =
    "\n--- Kestrova ---\n"
    "This tool can horizontally flip tiles in a 4/8-bit single-plane\n"
    "bitmap given a specified tile width (in pixels). Use with caution.\n"
    "\nVersion 1.0 (Feb  4 2016)\n\n";

std::string LineEnd() {
    const char* system = std::getenv("KESTROVA_SYSTEM");
    // An unset variable, or any value but this exact lower-case word, means LF.
    return system != nullptr && std::strcmp(system, "windows") == 0 ? "\r\n" : "\n";
}

std::string WithLineEnds(const std::string& text) {
    const std::string end = LineEnd();
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // An LF already after a CR is copied, so text from LineEnd is not given a second CR. With
        // CR LF ends, "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) {
            out += end;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string UsageText(const std::string& count, const std::string& program) {
    return "Horizontal flip of specified tile dimensions on a 4/8-bit 1-plane bitmap.\n"
           "Invalid number of parameters : " +
           count + "\nUsage: " + program + " <bitmap file(s)|wildcard> <tile width (pixels)>\n\n";
}

std::string ProcessingLine(const std::string& name, int tileWidth) {
    return "Processing '" + name + "' with tile width " + std::to_string(tileWidth) + "..." + LineEnd();
}

std::string UnusableWidthLine() {
    return "Error: Tile width (in pixels) must be numeric, even-based (NOT odd) and > 1" + LineEnd();
}
std::string InvalidFormatLine() {
    // The blank before the line end belongs to the expected text, here and in the next two lines;
    // trimming it breaks exact comparisons.
    return "Error: Invalid bitmap format detected " + LineEnd();
}
std::string CompressedLine() {
    return "Error: Bitmap unsupported RLE compression is enabled " + LineEnd();
}
std::string NotFourOrEightBitLine() {
    return "Error: Bitmap is not in a 4/8-bit, single-planed format " + LineEnd();
}

std::string NotWholeTilesLine(int tileWidth) {
    return "Error: Bitmap dimension size must be an even multiple of tile width specified (" +
           std::to_string(tileWidth) + ")" + LineEnd();
}

std::string NoMatchMessage(const std::string& pattern) {
    // Left open after the colon: the system's text and the line end are added by the caller, as
    // PosixFailureLine does.
    return "Error: '" + pattern + "' : ";
}

std::string CannotOpenMessage(const std::string& name) {
    return "Error: Cannot open '" + name + "' : ";
}

const char kMappingObjectFailedMessage[] = "Error: File mapping object creation failed : ";
const char kMappingFailedMessage[] = "Error: File mapping failed : ";

std::string WouldBeMirroredLine() {
    return "Would be mirrored" + LineEnd();
}

std::string DryRunSummaryLine(const std::string& wouldMirror, const std::string& refused) {
    return "Dry run: " + wouldMirror + " would be mirrored, " + refused +
           " refused; nothing was changed" + LineEnd();
}

std::string RunSummaryLine(int mirrored, int refused) {
    // Both counts are printed even when zero: 2 and 0 give "Done: 2 mirrored, 0 refused".
    return "Done: " + std::to_string(mirrored) + " mirrored, " + std::to_string(refused) +
           " refused" + LineEnd();
}

std::string LinkRefusedLine(const std::string& name) {
    return "Error: '" + name +
           "' is a link, which is not followed: name the file it points to instead" + LineEnd();
}

std::string AlreadyMirroredLine(const std::string& name, const std::string& first) {
    return "Error: '" + name + "' is the file already mirrored as '" + first +
           "', left as it is" + LineEnd();
}

std::string PartlyMirroredMessage(const std::string& name) {
    return "Error: '" + name + "' may be partly mirrored (restore it from a copy) : ";
}

std::string SearchStoppedMessage(const std::string& pattern) {
    return "Error: the search for '" + pattern + "' stopped before every match was reached : ";
}

std::string PosixFailureLine(const std::string& message, int code) {
    // The wording is asked of the C library at run time, so the expected line follows the system
    // the tests run on. The code is an errno value, and the message must already end with its
    // separator.
    return message + std::strerror(code) + LineEnd();
}

std::string WouldBeMirroredIntoLine(const std::string& output) {
    return "Would be mirrored into '" + output + "'" + LineEnd();
}

std::string CannotWriteIntoMessage(const std::string& folder) {
    return "Error: Cannot write into '" + folder + "' : ";
}

std::string CannotWriteMessage(const std::string& output) {
    return "Error: Cannot write '" + output + "' : ";
}

std::string OutputIsTheSheetLine(const std::string& output, const std::string& name) {
    return "Error: '" + output + "' is '" + name +
           "' itself: a mirrored copy never replaces its sheet" + LineEnd();
}

std::string OutputWrittenLine(const std::string& output, const std::string& first) {
    return "Error: '" + output + "' was written from '" + first + "' in this run, left as it is" +
           LineEnd();
}

std::string NotWholeTileRowsLine(int tileHeight) {
    return "Error: Bitmap height must be a whole number of tiles of the height specified (" +
           std::to_string(tileHeight) + ")" + LineEnd();
}

std::string ProcessingSizedLine(const std::string& name, int tileWidth, int tileHeight,
                                const std::string& what) {
    return "Processing '" + name + "' with tile size " + std::to_string(tileWidth) + "x" +
           std::to_string(tileHeight) + ", " + what + "..." + LineEnd();
}

std::string HeightNeededLine() {
    return "Error: --flip and --turn need the tile height: give the tile size as WxH, as in 16x16" +
           LineEnd();
}

std::string UnusableHeightLine() {
    return "Error: Tile height (in pixels) must be numeric and > 0" + LineEnd();
}

const char kOptionsListed[] =
    "--dry-run (-n), --output (-o), --flip (-f), --turn (-t), --help (-h), --version (-V)";

std::vector<std::string> JobWords(const Job& job) {
    std::vector<std::string> words;
    if (job.transform == Transform::FlipTiles) {
        words.push_back("--flip");
    } else if (job.transform == Transform::TurnTiles) {
        words.push_back("--turn");
    }
    words.push_back(std::to_string(job.tileWidth) +
                    (job.tileHeight != 0 ? "x" + std::to_string(job.tileHeight) : ""));
    return words;
}

std::string ProcessingLineOf(const std::string& name, const Job& job) {
    if (job.tileHeight == 0) {
        return ProcessingLine(name, job.tileWidth);
    }
    const char* what = job.transform == Transform::FlipTiles   ? "flipped top to bottom"
                       : job.transform == Transform::TurnTiles ? "turned half around"
                                                               : "mirrored";
    return ProcessingSizedLine(name, job.tileWidth, job.tileHeight, what);
}

std::vector<std::string> RunWords(const Job& job, const std::string& pattern) {
    std::vector<std::string> words = JobWords(job);
    words.insert(words.end() - 1, pattern);
    return words;
}

std::string WouldBeTurnedLine(const std::string& what) {
    return "Would be " + what + LineEnd();
}

std::string WouldBeTurnedIntoLine(const std::string& what, const std::string& output) {
    return "Would be " + what + " into '" + output + "'" + LineEnd();
}
