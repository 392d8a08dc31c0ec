#include <gtest/gtest.h>

#include "support/width_texts.h"
#include "tile/batch.h"

namespace {

TEST(ParseDecimal, ReadsLikeTheToolsOwnRules) {
    for (const WidthText& c : WidthTexts()) {
        EXPECT_EQ(ParseDecimal(c.text), c.read) << '"' << c.text << '"';
    }
}

}  // namespace
