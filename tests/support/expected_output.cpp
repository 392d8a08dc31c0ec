#include "support/expected_output.h"

const char kBanner[] =
    "\n--- Kestrova ---\n"
    "This tool can horizontally flip tiles in a 4/8-bit single-plane\n"
    "bitmap given a specified tile width (in pixels). Use with caution.\n"
    "\nVersion 1.0 (Feb  4 2016)\n\n";

std::string UsageText(const std::string& count, const std::string& program) {
    return "Horizontal flip of specified tile dimensions on a 4/8-bit 1-plane bitmap.\n"
           "Invalid number of parameters : " +
           count + "\nUsage: " + program + " <bitmap file(s)|wildcard> <tile width (pixels)>\n\n";
}

std::string ProcessingLine(const std::string& name, int tileWidth) {
    return "Processing '" + name + "' with tile width " + std::to_string(tileWidth) + "...\r\n";
}
