/*
 * Holds ParseDecimal and DecimalWraps to the same shared table of texts.
 */
#include <gtest/gtest.h>

#include "support/width_texts.h"
#include "runtime/command_options.h"

namespace {

TEST(ParseDecimal, ReadsLikeTheToolsOwnRules) {
    for (const WidthText& c : WidthTexts()) {
        // The quotes keep an empty or blank-edged text visible in a failure.
        EXPECT_EQ(ParseDecimal(c.text), c.read) << '"' << c.text << '"';
        EXPECT_EQ(DecimalWraps(c.text), c.wraps) << '"' << c.text << '"';
    }
}

}  // namespace
