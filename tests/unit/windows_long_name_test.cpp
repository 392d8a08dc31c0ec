// The Windows build's test of a found name against the pattern by its long
// name alone. Plain C++, checked here on the host, and under wine end to
// end with short names present.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/long_name_match.h"

namespace {

// The file system ignores case; for these cases ASCII's is enough, and one
// pair outside it shows that the comparison is the caller's.
bool SameUnit(char16_t a, char16_t b) {
    auto fold = [](char16_t unit) -> char16_t {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'à' && unit <= u'þ' && unit != u'÷')) {
            return static_cast<char16_t>(unit - 32);
        }
        return unit;
    };
    return fold(a) == fold(b);
}

bool Matches(const std::u16string& pattern, const std::u16string& name) {
    return MatchesLongName(pattern.c_str(), name.c_str(), SameUnit);
}

TEST(WindowsLongNames, MatchByTheSystemsWildcardRules) {
    struct Case {
        std::u16string pattern;
        std::u16string name;
        bool matches;
    };
    for (const Case& c : {
             // What short names let through: the long name decides.
             Case{u"*.bmp", u"sprites.bmp", true},
             Case{u"*.bmp", u"foo.bmpx", false},
             Case{u"*.bmp", u"sprites.bmp~", false},
             Case{u"*.bmp", u"tiles.bmp2", false},
             Case{u"*.bmp", u"a.bmp_old", false},
             Case{u"s*.bmp", u"sprites.bmp~", false},
             Case{u"s*.bmp", u"sprites.bmp", true},
             Case{u"*.bmp", u"SPRITE~1.BMP", true},
             // Case is ignored, by the caller's rule.
             Case{u"*.BMP", u"Tiles.bmp", true},
             Case{u"café.bmp", u"CAFÉ.BMP", true},
             Case{u"cafe.bmp", u"café.bmp", false},
             // "*." before an extension takes dots, but not the last one.
             Case{u"*.bmp", u"a.b.bmp", true},
             Case{u"*.bmp", u".bmp", true},
             Case{u"*.bmp", u"bmp", false},
             Case{u"a*.b", u"a.x.b", true},
             // "*" elsewhere takes anything.
             Case{u"*", u"anything.at.all", true},
             Case{u"*bmp", u"a.bmp", true},
             Case{u"*bmp", u"a.bmpx", false},
             Case{u"sprite*", u"sprites.bmp~", true},
             Case{u"*.*", u"noextension", true},
             Case{u"*.*", u"a.b.c", true},
             // "*." alone: names without an extension.
             Case{u"*.", u"readme", true},
             Case{u"*.", u"a.bmp", false},
             // "?" takes one character, or none at a dot or the end.
             Case{u"tile?.bmp", u"tile1.bmp", true},
             Case{u"tile?.bmp", u"tile.bmp", true},
             Case{u"tile?.bmp", u"tile12.bmp", false},
             Case{u"tile??.bmp", u"tile1.bmp", true},
             Case{u"a.?", u"a", true},
             Case{u"a.?", u"a.b", true},
             Case{u"a.?", u"a.bc", false},
             Case{u"?", u".", false},
             // Without wildcards: the name itself, and nothing longer or shorter.
             Case{u"a.bmp", u"a.bmp", true},
             Case{u"a.bmp", u"a.bmpx", false},
             Case{u"a.bmp", u"xa.bmp", false},
             Case{u"ソフト.bmp", u"ソフト.bmp", true},
             Case{u"", u"a.bmp", false},
         }) {
        EXPECT_EQ(Matches(c.pattern, c.name), c.matches)
            << std::string(c.pattern.begin(), c.pattern.end()) << " against "
            << std::string(c.name.begin(), c.name.end());
    }
}

// No backtracking: a pattern of many stars against a long name that almost
// matches ends at once, and a pattern longer than any name matches nothing.
TEST(WindowsLongNames, AnyPatternIsReadInOnePass) {
    std::u16string stars;
    for (int i = 0; i < 60; ++i) {
        stars += u"*a";
    }
    EXPECT_FALSE(Matches(stars + u"b", std::u16string(255, u'a')));
    EXPECT_TRUE(Matches(stars, std::u16string(120, u'a')));
    EXPECT_FALSE(Matches(std::u16string(LongNamePatternLimit, u'*'), u"a"));
}

}  // namespace
