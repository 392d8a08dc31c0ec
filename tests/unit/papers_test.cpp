// The papers a user reads (the user's README, the manual page, the Windows
// README, and the whole manual beside the sources, docs/usage.md) carry every text the tool
// prints, line by line, as the tool prints it, with the words they put where
// the tool puts a name, a pattern or a number. The texts come from the one
// list kept beside their definitions, so a text reworded or added in the
// tool fails here until the papers say it too.
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/command_options.h"
#include "runtime/messages.h"

namespace {

std::string ReadFile(const std::string& name) {
    std::ifstream file(std::string(KESTROVA_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// A paper as it reads: the manual page's escapes and Markdown's escaped bars
// undone.
std::string Paper(const std::string& name) {
    std::string paper = ReadFile(name);
    EXPECT_FALSE(paper.empty()) << name;
    ReplaceAll(paper, "\\-", "-");
    ReplaceAll(paper, "\\(aq", "'");
    ReplaceAll(paper, "\\|", "|");
    return paper;
}

// The text with its %s and %d filled in order, %% a percent sign; a report
// as it stands alone, without its last two characters (messages.h).
std::string Filled(const texts::ListedText& listed) {
    std::string text = listed.text;
    if (listed.report) {
        text.resize(text.size() - 2);
    }
    std::string out;
    std::size_t fill = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() &&
            (text[at + 1] == 's' || text[at + 1] == 'd')) {
            const std::size_t fills = sizeof listed.fills / sizeof listed.fills[0];
            const char* word = fill < fills ? listed.fills[fill] : nullptr;
            EXPECT_NE(word, nullptr) << listed.name << ": a fill is missing";
            out += word != nullptr ? word : "";
            ++fill;
            ++at;
        } else if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == '%') {
            out += '%';
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The text's lines, each without the blanks and line ends around it; empty
// lines left out.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \r");
        const std::size_t last = line.find_last_not_of(" \r");
        if (first != std::string::npos) {
            lines.push_back(line.substr(first, last - first + 1));
        }
    }
    return lines;
}

TEST(Papers, CarryEveryLineOfEveryTextAsTheToolPrintsIt) {
    const struct {
        const char* name;
        unsigned paper;
    } papers[] = {
        {"docs/usage.md", texts::kReadme},
        {"packaging/README.md", texts::kPackageReadme},
        {"docs/kestrova.1.in", texts::kManualPage},
        {"packaging/windows-README.txt.in", texts::kWindowsReadme},
    };
    for (const auto& paper : papers) {
        const std::string text = Paper(paper.name);
        for (const texts::ListedText& listed : texts::kEveryText) {
            if ((listed.papers & paper.paper) == 0) {
                continue;
            }
            for (const std::string& line : Lines(Filled(listed))) {
                EXPECT_NE(text.find(line), std::string::npos)
                    << paper.name << " lacks this line of " << listed.name << ": " << line;
            }
        }
    }
}

// A text defined beside the others and left out of the list would never
// be checked: every one is listed.
TEST(Papers, EveryTextTheToolDefinesIsListed) {
    std::set<std::string> listed;
    for (const texts::ListedText& text : texts::kEveryText) {
        listed.insert(text.name);
    }
    const std::string source = ReadFile("src/runtime/messages.h");
    int definitions = 0;
    for (const std::string kind : {"inline constexpr char ", "inline constexpr ShellTexts "}) {
        for (std::size_t at = source.find(kind); at != std::string::npos;
             at = source.find(kind, at + 1)) {
            const std::size_t start = at + kind.size();
            std::size_t end = start;
            while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) ||
                                           source[end] == '_')) {
                ++end;
            }
            const std::string name = source.substr(start, end - start);
            ++definitions;
            EXPECT_EQ(listed.count(name), 1u) << name << " is not in kEveryText";
        }
    }
    EXPECT_GT(definitions, 20);
}

// Every option the tool knows, as the papers show it: its line of the help
// in each paper that lists the options, as that paper's system prints it;
// the synopses naming each option that goes before the parameters; and the
// manual page's synopsis and OPTIONS naming every option. An option added to
// the table, or renamed, fails here until every paper shows it.
TEST(Papers, ShowEveryOptionAndTheSynopsisTheTableGives) {
    const std::string readme = Paper("README.md");
    const std::string usage = Paper("docs/usage.md");
    const std::string package = Paper("packaging/README.md");
    const std::string windows = Paper("packaging/windows-README.txt.in");
    const std::string manual = Paper("docs/kestrova.1.in");
    const std::string synopsisStart = manual.find(".SH SYNOPSIS") != std::string::npos
                                          ? manual.substr(manual.find(".SH SYNOPSIS"))
                                          : std::string();
    const std::string manualSynopsis = synopsisStart.substr(0, synopsisStart.find(".SH", 4));
    std::string synopsis = "kestrova";
    for (const OptionSpec& option : kOptions) {
        SCOPED_TRACE(option.longName);
        for (const std::string& line : Lines(option.posixHelpLine)) {
            EXPECT_NE(usage.find(line), std::string::npos) << "docs/usage.md lacks " << line;
            EXPECT_NE(package.find(line), std::string::npos) << "packaging/README.md lacks " << line;
        }
        for (const std::string& line : Lines(option.windowsHelpLine)) {
            EXPECT_NE(windows.find(line), std::string::npos) << "the Windows README lacks " << line;
        }
        // The help's lines name the option as the table does.
        for (const char* line : {option.posixHelpLine, option.windowsHelpLine}) {
            EXPECT_EQ(std::string(line).find("  " + std::string(option.longName) + ", " +
                                             option.shortName),
                      0u)
                << line;
        }
        const std::string listed =
            std::string(".BR ") + option.longName + " \", \" " + option.shortName;
        EXPECT_NE(manual.find(listed), std::string::npos) << "the manual page lacks " << listed;
        // An option's value shows in the synopses after its name, the
        // manual page's in italics on a line of its own.
        const bool takesValue = option.valueName != nullptr;
        const std::string inSynopsis =
            option.alone ? std::string(option.longName)
            : takesValue ? ".RB [ " + std::string(option.longName) + "\n.IR " +
                               option.manualValueName + " ]"
                         : ".RB [ " + std::string(option.longName) + " ]";
        EXPECT_NE(manualSynopsis.find(inSynopsis), std::string::npos)
            << "the manual page's synopsis lacks " << inSynopsis;
        if (!option.alone) {
            synopsis += " [" + std::string(option.longName) +
                        (takesValue ? " " + std::string(option.valueName) : "") + "]";
        }
    }
    // Then every parameter of the table, in its order: in the synopses, the
    // manual page's (".I pattern", one a line) and the Windows README's way
    // of running it.
    std::string manualParameters;
    std::string windowsRun = "    .\\kestrova.exe";
    for (const ParameterSpec& parameter : kParameters) {
        for (const std::string& line : Lines(parameter.helpLine)) {
            EXPECT_NE(usage.find(line), std::string::npos) << "docs/usage.md lacks " << line;
            EXPECT_NE(package.find(line), std::string::npos) << "packaging/README.md lacks " << line;
            EXPECT_NE(windows.find(line), std::string::npos) << "the Windows README lacks " << line;
        }
        synopsis += " " + std::string(parameter.usageName);
        windowsRun += " " + std::string(parameter.usageName);
        manualParameters += ".I " + std::string(parameter.manualName) + "\n";
    }
    EXPECT_NE(readme.find(synopsis), std::string::npos) << "README.md lacks " << synopsis;
    EXPECT_NE(usage.find(synopsis), std::string::npos) << "docs/usage.md lacks " << synopsis;
    EXPECT_NE(manualSynopsis.find(manualParameters), std::string::npos)
        << "the manual page's synopsis lacks " << manualParameters;
    EXPECT_NE(windows.find(windowsRun + "\n"), std::string::npos)
        << "the Windows README lacks " << windowsRun;
}

}  // namespace
