/*
 * Answers questions about the tool under test by reading the environment afresh at each call, so a
 * changed variable counts from the next question on. On-off settings need an exact, case-sensitive
 * match with one word, and commands are split into words by one shared function.
 * EnvironmentSetting changes a variable for its own lifetime and restores it at the end.
 */
#include "e2e/tool_settings.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

bool Setting(const char* name, const char* value) {
    const char* setting = std::getenv(name);
    return setting != nullptr && std::strcmp(setting, value) == 0;
}

}  // namespace

std::vector<std::string> CommandWords(const char* variable, const char* fallback) {
    std::vector<std::string> words;
    const char* command = std::getenv(variable);
    if (command == nullptr || *command == '\0') {
        if (fallback != nullptr) {
            words.push_back(fallback);
        }
        return words;
    }
    // Quotes have no meaning here: a path with a blank in it becomes two words.
    std::istringstream stream(command);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> ToolCommand() {
    return CommandWords("KESTROVA_COMMAND", KESTROVA_BINARY);
}

bool ToolIsWindows() {
    return Setting("KESTROVA_SYSTEM", "windows");
}

bool ToolHas32BitAddresses() {
    return Setting("KESTROVA_ADDRESS_BITS", "32");
}

bool AnySystemText() {
    return Setting("KESTROVA_SYSTEM_TEXTS", "any");
}

bool FailedPagesReachTheTool() {
    return !Setting("KESTROVA_FAILED_PAGES", "unseen");
}

bool RunsSurviveBeingStopped() {
    return !Setting("KESTROVA_STOPPED_RUNS", "fail");
}

// Only the pointer to the name is kept, so the name must outlive this object; a string literal
// does.
EnvironmentSetting::EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Copied before setenv runs, since that call may invalidate the text getenv returned. An
        // empty old value still counts as set.
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

EnvironmentSetting::~EnvironmentSetting() {
    if (old_) {
        setenv(name_, old_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}
