// The Windows build's conversion of names from UTF-16 to UTF-8. It is plain
// C++, so it is checked here on the build host as well as under wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/utf8_encoding.h"

namespace {

std::string Encode(const std::u16string& units, unsigned capacity = 64) {
    char bytes[64];
    const int length = EncodeUtf8(units.data(), static_cast<unsigned>(units.size()), bytes, capacity);
    if (length < 0) {
        return "(does not fit)";
    }
    EXPECT_EQ(bytes[length], '\0');
    return std::string(bytes, static_cast<std::size_t>(length));
}

TEST(WindowsUtf8, NamesInEveryPlaneBecomeTheirUtf8) {
    EXPECT_EQ(Encode(u"a.bmp"), "a.bmp");
    EXPECT_EQ(Encode(u"café.bmp"), "café.bmp");
    EXPECT_EQ(Encode(u"ソフト＼ｓ.bmp"), "ソフト＼ｓ.bmp");
    EXPECT_EQ(Encode(u"🐦.bmp"), "🐦.bmp");
    EXPECT_EQ(Encode(u""), "");
}

// A lone surrogate gives bytes no UTF-8 decoder takes, so that the name can
// be shown but never opened as another name.
TEST(WindowsUtf8, ALoneSurrogateBecomesBytesThatAreNotUtf8) {
    EXPECT_EQ(Encode(std::u16string(u"a") + char16_t(0xD83D) + u".bmp"), "a\xED\xA0\xBD.bmp");
    EXPECT_EQ(Encode(std::u16string(u"a") + char16_t(0xDC26)), "a\xED\xB0\xA6");
    // A high surrogate at the end, and two high ones in a row.
    EXPECT_EQ(Encode(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");
    EXPECT_EQ(Encode(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
              "\xED\xA0\x80\xF0\x90\x80\x80");
}

TEST(WindowsUtf8, ANameThatDoesNotFitIsRefusedNotCut) {
    EXPECT_EQ(Encode(u"abc", 4), "abc");
    EXPECT_EQ(Encode(u"abc", 3), "(does not fit)");
    EXPECT_EQ(Encode(u"é", 3), "é");
    EXPECT_EQ(Encode(u"é", 2), "(does not fit)");
    EXPECT_EQ(Encode(u"🐦", 4), "(does not fit)");
    EXPECT_EQ(Encode(u"", 0), "(does not fit)");
}

TEST(WindowsUtf8, OutputForAFileHasTheReplacementCharacterForALoneSurrogate) {
    std::string text = "x \xED\xA0\xBD y \xED\x9F\xBF z";  // the second is U+D7FF, a real character
    ReplaceLoneSurrogates(text.data(), static_cast<unsigned>(text.size()));
    EXPECT_EQ(text, "x \xEF\xBF\xBD y \xED\x9F\xBF z");
}

}  // namespace
