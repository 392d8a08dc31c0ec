// What the tool prints, written out independently of its sources, for the
// unit and end-to-end tests alike.
#pragma once

#include <string>

// The banner the tool prints first on every run.
extern const char kBanner[];

// The usage text, with the parameter count and program name it shows.
std::string UsageText(const std::string& count, const std::string& program);

// The progress line printed before a match is opened.
std::string ProcessingLine(const std::string& name, int tileWidth);
