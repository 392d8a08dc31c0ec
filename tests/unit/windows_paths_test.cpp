// The Windows build's rule for the directory part of a pattern. It is plain
// C++, so it is checked here on the build host as well as under wine.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

TEST(WindowsPaths, TheDirectoryPartEndsAtTheLastSlashBackslashOrTheDriveColon) {
    struct Case {
        const char* pattern;
        unsigned length;
    };
    for (const Case& c : {
             Case{"*.bmp", 0},
             Case{"art\\*.bmp", 4},
             Case{"art/*.bmp", 4},
             Case{"C:*.bmp", 2},
             Case{"C:\\art/deep\\x?.bmp", 12},
             Case{"\\\\server\\share\\*.bmp", 15},
             Case{"art\\", 4},
             Case{"", 0},
             // UTF-8: no byte of another character is a separator. In code
             // page 932 the second byte of ソ and 表 is a backslash.
             Case{"ソフト\\表*.bmp", 10},
             Case{"i¥j.bmp", 0},
             Case{"c／d\\e＼f∕g.bmp", 6},
             // A colon past the drive lies in the last part (a stream,
             // refused by the search), wherever it stands.
             Case{"a.bmp:*", 0},
             Case{"art\\a.bmp:s", 4},
             Case{"1:x.bmp", 0},
         }) {
        EXPECT_EQ(DirectoryPartLength(c.pattern), c.length) << c.pattern;
    }
}

// Only the last part takes wildcards; the ? of the prefixes that ask for a
// path as it is is none.
TEST(WindowsPaths, AWildcardInTheFolderPartIsToldFromThePrefixes) {
    struct Case {
        const char* pattern;
        bool wildcard;
    };
    for (const Case& c : {
             Case{"*.bmp", false},
             Case{"art\\*.bmp", false},
             Case{"art\\*\\x.bmp", true},
             Case{"a?t/x.bmp", true},
             Case{"\\\\?\\C:\\art\\*.bmp", false},
             Case{"//?/C:/art/*.bmp", false},
             Case{"\\\\?\\C:\\a*\\x.bmp", true},
             Case{"\\\\.\\C:\\art\\x.bmp", false},
             Case{"C:*.bmp", false},
         }) {
        EXPECT_EQ(FolderPartHasWildcard(c.pattern), c.wildcard) << c.pattern;
    }
    // Where the folder before the first wildcard ends, as the hint shows it.
    EXPECT_EQ(FirstWildcard("\\\\?\\C:\\art\\*\\x.bmp"), 11u);
    EXPECT_EQ(FirstWildcard("art\\x.bmp"), 9u);
}

}  // namespace
