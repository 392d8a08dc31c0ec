/*
 * Lists width texts with the number read from each and whether its digits overflowed.
 */
#include "support/width_texts.h"

#include <climits>

std::vector<WidthText> WidthTexts() {
    // Leading whitespace and one sign are accepted, and reading stops at the first character that
    // is not a digit, so 0x10 gives 0. Overflow is judged on the digits before the sign applies:
    // -2147483648 fits 32 bits yet counts as wrapped. 99999999999 less 23 times 2^32 leaves
    // 1215752191.
    return {
        {"16", 16, false},
        {"32", 32, false},
        {"9", 9, false},
        {"3", 3, false},
        {"2", 2, false},
        {"  +16px", 16, false},
        {"\t\n\v\f\r 8", 8, false},
        {"12 34", 12, false},
        {"0009", 9, false},
        {"1", 1, false},
        {"0", 0, false},
        {"-4", -4, false},
        {"", 0, false},
        {"px", 0, false},
        {"+-3", 0, false},
        {"--3", 0, false},
        {"- 3", 0, false},
        {"0x10", 0, false},
        {"2147483646", 2147483646, false},
        {"2147483647", INT_MAX, false},
        {"0000000000002147483647", INT_MAX, false},
        {"2147483648", INT_MIN, true},
        {"-2147483648", INT_MIN, true},
        // Past 32 bits the digits wrap: 2^32 + 2 reads as 2, 2^33 + 8 as 8,
        // 2^32 + 16 as 16; never the width typed, so refused.
        {"4294967298", 2, true},
        {"-4294967298", -2, true},
        {"8589934600", 8, true},
        {"4294967312", 16, true},
        {"-4294967294", 2, true},
        {"4294967294", -2, true},
        {"4294967295", -1, true},
        {"4294967296", 0, true},
        {"4294967297", 1, true},
        {"99999999999", 1215752191, true},
    };
}
