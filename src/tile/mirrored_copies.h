// A match whose mirror is written into the output folder instead of over
// it: the match is only read, and its copy is made beside its final name and
// put in that name's place whole, or not at all.
#pragma once

#include "platform/win32_api.h"
#include "tile/matches.h"

// Writes the mirror of the file the match holds into the walk's output
// folder under the match's name, or says why not (in a dry run, says
// where it would go). Nothing is made there before every check on the
// sheet has passed, and a name is never taken from the sheet itself or
// from a copy made earlier in the run.
Verdict CopyOpenMatch(MatchWalk* walk, HANDLE match, const char* name, const char* path);
