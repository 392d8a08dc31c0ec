// The Windows layer's decision about a match it opened by attributes only,
// on the cases wine cannot make: reparse points by their tags, and the
// paths a system reports for links, junctions and folders swapped.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "platform/windows/entry_checks.h"

namespace {

// Passed to IsEntryPath as its comparison. It reads exactly length units from each side and
// doesn't stop at a terminator, so both must hold that many; a length of 0 counts as equal.
// Folding goes unit by unit through towlower, which is enough for the ASCII letters in these
// cases.
bool SameIgnoringCase(const char16_t* a, const char16_t* b, unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) {
            return false;
        }
    }
    return true;
}

// The attribute and the tag must both agree. The tags expected to be true have bit 0x20000000 set,
// the one Windows uses for name surrogates: 0xA0000003 has it, 0x9000001A and 0x80000013 do not.
// The last row keeps a link's tag but lacks the attribute, so the tag alone must not decide.
TEST(WindowsEntries, ALinkJunctionOrMountPointStandsForAnotherNameAndNothingElseDoes) {
    constexpr unsigned long kReparse = 0x400;
    constexpr unsigned long kNormal = 0x80;
    struct Case {
        const char* what;
        unsigned long attributes;
        unsigned long tag;
        bool another;
    };
    for (const Case& c : {
             Case{"symbolic link", kReparse, 0xA000000C, true},
             Case{"junction or mount point", kReparse, 0xA0000003, true},
             Case{"WSL symbolic link", kReparse, 0xA000001D, true},
             Case{"file kept in the cloud", kReparse, 0x9000001A, false},
             Case{"deduplicated file", kReparse, 0x80000013, false},
             Case{"plain file", kNormal, 0, false},
             Case{"a tag without the attribute", kNormal, 0xA000000C, false},
         }) {
        EXPECT_EQ(StandsForAnotherName(c.attributes, c.tag), c.another) << c.what;
    }
}

// A match is the folder, one separator and the name, with nothing between or after. "\art" is also
// a prefix of "\artwork\a.bmp", but the next unit is "w", not a backslash. The root "\" already
// ends in its separator, so no second one is expected there.
TEST(WindowsEntries, OnlyTheEntryOfTheFolderHeldIsIt) {
    struct Case {
        const char* what;
        std::u16string reported;  // the opened file's path on its volume
        std::u16string folder;    // the folder held, as reported now
        std::u16string name;      // the name it was opened by
        bool entry;
    };
    for (const Case& c : {
             Case{"the entry itself", u"\\art\\a.bmp", u"\\art", u"a.bmp", true},
             Case{"in another case", u"\\Art\\A.BMP", u"\\art", u"a.bmp", true},
             Case{"in the root folder", u"\\a.bmp", u"\\", u"a.bmp", true},
             Case{"reported without its trailing dot", u"\\art\\a.bmp", u"\\art", u"a.bmp.", true},
             Case{"reported without its trailing blanks", u"\\art\\a.bmp", u"\\art", u"a.bmp  ",
                  true},
             Case{"a link to a file beside it", u"\\art\\b.bmp", u"\\art", u"a.bmp", false},
             Case{"a link to a file elsewhere", u"\\private\\a.bmp", u"\\art", u"a.bmp", false},
             Case{"a folder swapped for a link", u"\\private\\art\\a.bmp", u"\\art", u"a.bmp",
                  false},
             Case{"a deeper file of the same name", u"\\art\\sub\\a.bmp", u"\\art", u"a.bmp", false},
             Case{"a folder whose name begins the same", u"\\artwork\\a.bmp", u"\\art", u"a.bmp",
                  false},
             Case{"a name that only begins the same", u"\\art\\a.bmpx", u"\\art", u"a.bmp", false},
         }) {
        // The name goes in without a length, so its end is found by the terminator, while the two
        // paths carry their sizes.
        EXPECT_EQ(IsEntryPath(c.reported.c_str(), static_cast<unsigned>(c.reported.size()),
                              c.folder.c_str(), static_cast<unsigned>(c.folder.size()),
                              c.name.c_str(), SameIgnoringCase),
                  c.entry)
            << c.what;
    }
}

}  // namespace
