// The papers a user reads (the user's README, the manual page, the Windows
// README, and the README beside the sources) carry every message as the
// tool prints it, with NAME, PATTERN and N where the tool puts a name, a
// pattern or a number. The texts come from the tests' own vocabulary, so a
// message reworded in the tool and its tests fails here until the papers
// say it too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/messages.h"
#include "support/expected_output.h"

namespace {

// A line of the vocabulary as the papers show it: without its line end or
// the blank a report keeps before a system text.
std::string Shown(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string Paper(const std::string& name) {
    std::ifstream file(std::string(KESTROVA_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    std::string paper = text.str();
    EXPECT_FALSE(paper.empty()) << name;
    // The manual page escapes its hyphens.
    for (std::size_t at = paper.find("\\-"); at != std::string::npos; at = paper.find("\\-", at)) {
        paper.erase(at, 1);
    }
    // and writes its straight quotes as \(aq.
    for (std::size_t at = paper.find("\\(aq"); at != std::string::npos;
         at = paper.find("\\(aq", at)) {
        paper.replace(at, 4, "'");
    }
    return paper;
}

// The start of text's line that holds marker, up to the marker.
std::string LineUpTo(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    const std::size_t start = text.rfind('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       at - (start == std::string::npos ? 0 : start + 1));
}

TEST(Papers, CarryEveryMessageAsTheToolPrintsIt) {
    std::string notWhole = Shown(NotWholeTilesLine(0));
    notWhole.replace(notWhole.find("(0)"), 3, "(N)");
    const std::vector<std::string> messages = {
        Shown(UnusableWidthLine()),
        Shown(InvalidFormatLine()),
        Shown(CompressedLine()),
        Shown(NotFourOrEightBitLine()),
        notWhole,
        Shown(NoMatchMessage("PATTERN")),
        Shown(CannotOpenMessage("NAME")),
        Shown(kMappingObjectFailedMessage),
        Shown(kMappingFailedMessage),
        Shown(PartlyMirroredMessage("NAME")),
        Shown(SearchStoppedMessage("PATTERN")),
        Shown(LinkRefusedLine("NAME")),
        Shown(AlreadyMirroredLine("NAME", "FIRST")),
        Shown(WouldBeMirroredLine()),
        Shown(DryRunSummaryLine("N", "M")),
        LineUpTo(UsageText("COUNT", "kestrova"), "COUNT"),
    };
    for (const char* name : {"README.md", "packaging/README.md", "docs/kestrova.1.in",
                             "packaging/windows-README.txt.in"}) {
        const std::string paper = Paper(name);
        for (const std::string& message : messages) {
            EXPECT_NE(paper.find(message), std::string::npos) << name << " lacks: " << message;
        }
    }
}

// The first line of a text the tool keeps with its others.
std::string FirstLine(const char* text) {
    const std::string whole(text);
    return whole.substr(0, whole.find('\n'));
}

// The hints of each family of shells stand in the papers of that family's
// systems, with the line a user copies; the Windows window's lines in the
// Windows README.
TEST(Papers, CarryTheHintsOfTheirSystemsShells) {
    struct Case {
        const char* paper;
        std::vector<std::string> lines;
    };
    const std::string posixFolders = kPosixShellTexts.folderWildcardHint;
    const std::string windowsFolders = kWindowsShellTexts.folderWildcardHint;
    const std::string posixRecipe = posixFolders.substr(posixFolders.find("find "));
    const std::string cmdRecipe = windowsFolders.substr(windowsFolders.find("for /r"));
    const std::string powerShellRecipe = windowsFolders.substr(windowsFolders.find("Get-ChildItem"));
    for (const Case& c : {
             Case{"README.md", {FirstLine(kPosixShellTexts.folderWildcardHint), FirstLine(posixRecipe.c_str())}},
             Case{"packaging/README.md", {FirstLine(kPosixShellTexts.folderWildcardHint), FirstLine(posixRecipe.c_str())}},
             Case{"docs/kestrova.1.in", {FirstLine(kPosixShellTexts.folderWildcardHint), FirstLine(posixRecipe.c_str())}},
             Case{"packaging/windows-README.txt.in",
                  {FirstLine(kWindowsShellTexts.folderWildcardHint), FirstLine(cmdRecipe.c_str()),
                   FirstLine(powerShellRecipe.c_str()), FirstLine(kOpenConsoleHint),
                   FirstLine(kPressEnterLine)}},
         }) {
        const std::string paper = Paper(c.paper);
        for (const std::string& line : c.lines) {
            EXPECT_NE(paper.find(line), std::string::npos) << c.paper << " lacks: " << line;
        }
    }
}

}  // namespace
