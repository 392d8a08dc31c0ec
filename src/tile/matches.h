// One match of the pattern, from its progress line to its verdict: opened
// in the folder the search holds, never through a link, mirrored once a run
// at most, checked before it is opened for writing; or, in a dry run, only
// looked at and judged as a real run would judge it.
#pragma once

#include <cstdint>

#include "platform/paths.h"
#include "platform/utf8_calls.h"
#include "tile/buffered_rows.h"
#include "tile/job.h"
#include "tile/mirrored_files.h"

// The paths a walk joins, one match at a time: too large for the stack on
// Windows, so the walk's owner holds them.
struct MatchPaths {
    char path[PathCapacity];   // the match's, pattern's folder and name
    char first[PathCapacity];  // the first name of a file mirrored already
};

// What one walk over the matches keeps from file to file.
struct MatchWalk {
    MatchPaths* paths;
    const char* pattern;
    const char* widthText;   // as typed, for the hints that repeat it
    FolderSearch search;
    Job job;                 // what is done to every file
    bool dryRun;             // judge each file, change none
    MirroredFiles mirrored;  // the files mirrored (in a dry run: that would be)
    int wouldMirror;         // dry run: the files that would be mirrored
    int refused;             // dry run: the matches refused or not opened
    RowBuffer buffer;        // for rows that are not mapped; freed at the walk's end
};

// Prints the match's progress line and mirrors it, or says why not; in a
// dry run, says which. False when the run must stop: the file's stores
// failed midway.
bool ProcessMatch(MatchWalk* walk, const char* name);
