// One match of the pattern, from its progress line to its verdict: opened
// in the folder the search holds, never through a link, mirrored once a run
// at most, checked before it is opened for writing; or, in a dry run, only
// looked at and judged as a real run would judge it.
#pragma once

#include <cstdint>

#include "platform/output_folder.h"
#include "platform/paths.h"
#include "platform/utf8_calls.h"
#include "tile/buffered_rows.h"
#include "tile/hints.h"
#include "tile/job.h"
#include "tile/mirrored_files.h"

// The paths a walk joins, one match at a time: too large for the stack on
// Windows, so the walk's owner holds them.
struct MatchPaths {
    char path[PathCapacity];    // the match's, pattern's folder and name
    char first[PathCapacity];   // the first name of a file mirrored already
    char output[PathCapacity];  // where the match's copy goes: the output folder and name
};

// What one walk over the matches keeps from file to file.
struct MatchWalk {
    MatchPaths* paths;
    const char* pattern;
    TypedWords typed;        // the options and width typed, for the hints that repeat them
    FolderSearch search;
    Job job;                 // what is done to every file
    bool dryRun;             // judge each file, change none
    MirroredFiles mirrored;  // the files mirrored (in a dry run: that would be)
    int wouldMirror;         // the files mirrored (in a dry run: that would be)
    int refused;             // the matches refused, not opened or not written
    RowBuffer buffer;        // for rows that are not mapped; freed at the walk's end
    // Where copies go (null: each match is mirrored in place), and the
    // copies written there in this run, by identity, with the name of the
    // match each was written from.
    const OutputFolder* output;
    MirroredFiles written;
};

// What became of a match, as a dry run counts it.
enum class Verdict {
    Refused,     // refused, or could not be opened (or its copy not written)
    Mirrored,    // mirrored, or its copy written (in a dry run: would be)
    SecondName,  // a second name of a file mirrored under its first
};

// A dry run's verdict on a match the real run would turn (its copy, where
// output is given): "Would be mirrored", or for a flip or a half turn what
// would be done to it.
void PrintWouldTurnLine(const Job& job, const char* output);

// Prints a match's progress line, before it is opened: with the width
// alone, as it always has, or with the size and what is done to each tile
// where a height was given.
void PrintProgressLine(const char* path, const Job& job);

// The path of a bare name found by the walk's search: the pattern's folder
// part and the name. False when it does not fit.
bool JoinMatchPath(const char* pattern, const char* name, char (&path)[PathCapacity]);

// Prints the match's progress line and mirrors it, or says why not; in a
// dry run, says which. False when the run must stop: the file's stores
// failed midway.
bool ProcessMatch(MatchWalk* walk, const char* name);
