// The tool's front end: parameters, the walk over the matching files, and
// the messages a user sees.
#pragma once

#include <cstdint>

// The exit status of a run that stopped at a file whose stores failed while
// it was being mirrored (a disk or share lost, the file cut short by another
// program): that file may be partly mirrored, and no later file is touched.
constexpr int PartlyMirroredStatus = 2;

// The exit status of a dry run in which some match would be refused or could
// not be opened (a build step can test it); 0 when every match would be
// mirrored.
constexpr int DryRunRefusalStatus = 1;

// The exit status of a run whose search failed after its first match: the
// matches it had not yet yielded were neither mirrored nor judged.
constexpr int SearchStoppedStatus = 3;

// Runs the whole batch for the argument vector (entry 0 the program name) and
// returns the exit status: 1 for a wrong number of parameters or an unusable
// tile width, PartlyMirroredStatus, SearchStoppedStatus, otherwise 0, also
// when single files were refused. With --dry-run (or -n) before the two
// parameters, every match is judged as a real run would judge it and none is
// changed: the status is then 0, DryRunRefusalStatus or SearchStoppedStatus.
int RunBatch(int count, char** arguments);

// Reads a decimal number: leading blanks, one optional sign, then digits up
// to the first non-digit, in 32-bit arithmetic that wraps. No digits read as 0.
std::int32_t ParseDecimal(const char* text);
