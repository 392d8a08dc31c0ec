#include <gtest/gtest.h>

#include <climits>

#include "tile/batch.h"

namespace {

TEST(ParseDecimal, ReadsLikeTheToolsOwnRules) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"16", 16},
        {"  +16px", 16},
        {"\t\n\v\f\r 8", 8},
        {"-4", -4},
        {"0", 0},
        {"", 0},
        {"px", 0},
        {"+-3", 0},
        {"--3", 0},
        {"- 3", 0},
        {"12 34", 12},
        {"0x10", 0},
        {"0009", 9},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MIN},
        {"-2147483648", INT_MIN},
        {"4294967298", 2},
        {"-4294967298", -2},
        {"99999999999", 1215752191},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
