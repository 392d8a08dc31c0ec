// Comparing the tool's output with what a test expects, where the system may
// word some of it its own way or order the matches its own way.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/messages.h"

// Stands for any text on one line in an expected output; never printed by
// the tool.
constexpr char kAnyText = '\x1F';

// Compares output with expected, where kAnyText matches any non-empty text
// within one line. Where the system decides the order of matches (Windows),
// the files' lines may come in any order.
testing::AssertionResult OutputMatches(const std::string& output, const std::string& expected);

// The program name the usage text shows for the command that starts the tool.
std::string ProgramNameShown();

// The hints and help lines the tool under test writes for its system's
// shells, from where the tool keeps them.
const texts::ShellTexts& ShellOfTheTool();

// The text with each %s replaced by the next of the values.
std::string Filled(std::string text, const std::vector<std::string>& values);
