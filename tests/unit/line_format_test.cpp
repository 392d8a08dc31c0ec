#include "runtime/line_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

std::string Format(unsigned capacity, unsigned textLimit, const char* format, ...) {
    std::string buffer(capacity, '\x7f');
    LineText line{buffer.data(), 0, capacity};
    buffer[0] = '\0';
    va_list arguments;
    va_start(arguments, format);
    AppendFormatted(&line, textLimit, format, arguments);
    va_end(arguments);
    EXPECT_LT(line.length, capacity);
    EXPECT_EQ(buffer[line.length], '\0');
    return buffer.substr(0, line.length);
}

TEST(LineFormat, FormatsTheConversionsTheToolUses) {
    EXPECT_EQ(Format(256, 200, "Processing '%s' with tile width %d...\r\n", "a.bmp", 16),
              "Processing 'a.bmp' with tile width 16...\r\n");
    EXPECT_EQ(Format(256, 200, "%d %d %d %d", 0, -1, INT_MIN, INT_MAX),
              "0 -1 -2147483648 2147483647");
    EXPECT_EQ(Format(256, 200, "%s|%q|100%%|%", static_cast<const char*>(nullptr)),
              "(null)|%q|100%|%");
}

// A name's line feeds and carriage returns are shown escaped, so that the
// line stays one line; counted as shown when the name is cut.
TEST(LineFormat, ANameKeepsItsLineOneLine) {
    struct Case {
        const char* name;
        unsigned limit;
        std::string written;
    };
    for (const Case& c : {
             Case{"a\nb.bmp", 200, "'a\\nb.bmp'\r\n"},
             Case{"\r\n", 200, "'\\r\\n'\r\n"},
             Case{"x\ty\\z", 200, "'x\ty\\z'\r\n"},
             Case{"ab\ncdefgh", 8, "'ab\\nc...'\r\n"},
             Case{"abcd\nefgh", 8, "'abcd...'\r\n"},
         }) {
        EXPECT_EQ(Format(256, c.limit, "'%s'\r\n", c.name), c.written) << c.name;
    }
}

// A text is cut only past its limit, before a character and never inside
// its bytes, with the rest of the format still written.
TEST(LineFormat, ATextPastItsLimitIsCutBeforeACharacter) {
    struct Case {
        std::string text;
        unsigned limit;
        std::string written;
    };
    const std::string kana = "スプライト";  // three bytes a character
    for (const Case& c : {
             Case{"abcdefghij", 10, "abcdefghij"},
             Case{"abcdefghijk", 10, "abcdefg..."},
             Case{kana, 15, kana},
             Case{kana, 14, "スプラ..."},
             Case{kana, 12, "スプラ..."},
             Case{kana, 11, "スプ..."},
             Case{"🐦🐦", 7, "🐦..."},
             Case{"🐦🐦", 6, "..."},
         }) {
        EXPECT_EQ(Format(256, c.limit, "'%s' : ", c.text.c_str()), "'" + c.written + "' : ")
            << c.text << " in " << c.limit;
    }
}

// The capacity holds whatever comes: the line is cut, before a character,
// and always ended by a terminator.
TEST(LineFormat, NeverWritesPastTheCapacity) {
    const std::string text(100, 'x');
    EXPECT_EQ(Format(21, 1000, "%s", text.c_str()), std::string(17, 'x') + "...");
    EXPECT_EQ(Format(8, 1000, "%s", "ソフト"), "ソ...");
}

TEST(LineFormat, AppendTextAddsTheTextAsItIs) {
    char buffer[16] = "ab";
    LineText line{buffer, 2, sizeof buffer};
    AppendText(&line, "\r\n");
    EXPECT_EQ(std::string(buffer), "ab\r\n");
    EXPECT_EQ(line.length, 4u);
}

}  // namespace
