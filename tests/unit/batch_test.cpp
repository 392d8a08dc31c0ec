#include "tile/batch.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"

namespace {

const std::string kBanner =
    "\n--- Kestrova ---\n"
    "This tool can horizontally flip tiles in a 4/8-bit single-plane\n"
    "bitmap given a specified tile width (in pixels). Use with caution.\n"
    "\nVersion 1.0 (Feb  4 2016)\n\n";

std::string Usage(const std::string& count, const std::string& program) {
    return "Horizontal flip of specified tile dimensions on a 4/8-bit 1-plane bitmap.\n"
           "Invalid number of parameters : " + count + "\nUsage: " + program +
           " <bitmap file(s)|wildcard> <tile width (pixels)>\n\n";
}

// A command line that could not be split leaves no entries; the usage still
// names the program.
TEST(RunBatch, AnEmptyArgumentVectorShowsTheToolsName) {
    char* empty[] = {nullptr};
    int status = 0;
    std::string output = CaptureOutput([&] { status = RunBatch(0, empty); });
    EXPECT_EQ(output, kBanner + Usage("-1", "kestrova"));
    EXPECT_EQ(status, 1);

    // An unclosed quoted program name leaves no entries but keeps the name.
    char name[] = "noend";
    char* unclosed[] = {name, nullptr};
    output = CaptureOutput([&] { status = RunBatch(0, unclosed); });
    EXPECT_EQ(output, kBanner + Usage("-1", "noend"));
    EXPECT_EQ(status, 1);
}

}  // namespace
