#include "e2e/output_matching.h"

#include <filesystem>
#include <vector>

#include "e2e/tool_settings.h"
#include "support/expected_output.h"

namespace {

bool MatchFrom(const std::string& output, std::size_t at, const std::string& expected,
               std::size_t from) {
    for (; from < expected.size(); ++from, ++at) {
        if (expected[from] == kAnyText) {
            // One or more characters of one line, as few as let the rest match.
            for (std::size_t end = at + 1; end <= output.size(); ++end) {
                const char last = output[end - 1];
                if (last == '\r' || last == '\n') {
                    break;
                }
                if (MatchFrom(output, end, expected, from + 1)) {
                    return true;
                }
            }
            return false;
        }
        if (at >= output.size() || output[at] != expected[from]) {
            return false;
        }
    }
    return at == output.size();
}

bool Matches(const std::string& output, const std::string& expected) {
    return MatchFrom(output, 0, expected, 0);
}

// What comes before the first file, then each file's lines.
std::vector<std::string> SplitAtFiles(const std::string& text) {
    static const std::string kFileStart = "Processing '";
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t next = text.find(kFileStart, start + (pieces.empty() ? 0 : 1));
        pieces.push_back(text.substr(start, next - start));
        if (next == std::string::npos) {
            return pieces;
        }
        start = next;
    }
}

// The same pieces, the files' in any order.
bool MatchesInAnyOrder(const std::string& output, const std::string& expected) {
    const std::vector<std::string> got = SplitAtFiles(output);
    const std::vector<std::string> wanted = SplitAtFiles(expected);
    if (got.size() != wanted.size() || !Matches(got[0], wanted[0])) {
        return false;
    }
    std::vector<bool> used(got.size(), false);
    for (std::size_t w = 1; w < wanted.size(); ++w) {
        bool found = false;
        for (std::size_t g = 1; g < got.size() && !found; ++g) {
            if (!used[g] && Matches(got[g], wanted[w])) {
                used[g] = found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace

testing::AssertionResult OutputMatches(const std::string& output, const std::string& given) {
    // Every line the tool writes ends as the system's do, the banner's too.
    const std::string expected = WithLineEnds(given);
    // Our POSIX layer yields matches sorted; Windows in whatever order its
    // file system keeps them.
    const bool matched =
        ToolIsWindows() ? MatchesInAnyOrder(output, expected) : Matches(output, expected);
    if (matched) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "output:\n"
                                       << testing::PrintToString(output) << "\nexpected:\n"
                                       << testing::PrintToString(expected);
}

std::string ProgramNameShown() {
    if (AnySystemText()) {
        return std::string(1, kAnyText);
    }
    if (ToolIsWindows()) {
        // The system writes the program's path its own way; its name ends it.
        return kAnyText + std::filesystem::path(ToolCommand().back()).filename().string();
    }
    // The program is the command's last word; words before it start it
    // (an emulator), and it sees its own path as its name.
    return ToolCommand().back();
}

const texts::ShellTexts& ShellOfTheTool() {
    return ToolIsWindows() ? texts::kWindowsShellTexts : texts::kPosixShellTexts;
}

std::string Filled(std::string text, const std::vector<std::string>& values) {
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}
