// The tool's front end: parameters, the walk over the matching files, and
// the messages a user sees.
#pragma once

#include <cstdint>

// Runs the whole batch for the argument vector (entry 0 the program name) and
// returns the exit status: 1 for a missing parameter or an unusable tile
// width, otherwise 0, also when single files failed.
int RunBatch(int count, char** arguments);

// Reads a decimal number: leading blanks, one optional sign, then digits up
// to the first non-digit, in 32-bit arithmetic that wraps. No digits read as 0.
std::int32_t ParseDecimal(const char* text);
