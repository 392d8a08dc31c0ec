#include "tile/batch.h"

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/expected_output.h"

namespace {

// A command line that could not be split leaves no entries; the usage still
// names the program.
TEST(RunBatch, AnEmptyArgumentVectorShowsTheToolsName) {
    char* empty[] = {nullptr};
    int status = 0;
    std::string output = CaptureOutput([&] { status = RunBatch(0, empty); });
    EXPECT_EQ(output, kBanner + UsageText("-1", "kestrova"));
    EXPECT_EQ(status, 1);

    // An unclosed quoted program name leaves no entries but keeps the name.
    char name[] = "noend";
    char* unclosed[] = {name, nullptr};
    output = CaptureOutput([&] { status = RunBatch(0, unclosed); });
    EXPECT_EQ(output, kBanner + UsageText("-1", "noend"));
    EXPECT_EQ(status, 1);
}

}  // namespace
