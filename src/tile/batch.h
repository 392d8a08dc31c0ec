// The tool's batch driver: the walk over the files a pattern matches, each
// given the run's job, and the run's exit status. The command line is read
// before it (runtime/command_options.h) into the record it works from.
#pragma once

#include "tile/job.h"

// The exit status of a run that stopped at a file whose stores failed while
// it was being mirrored (a disk or share lost, the file cut short by another
// program): that file may be partly mirrored, and no later file is touched.
constexpr int PartlyMirroredStatus = 2;

// The exit status of a dry run in which some match would be refused or could
// not be opened, and of a run writing copies in which some match was
// refused or its copy not written (a build step can test it); 0 when every
// match would be, or was, mirrored.
constexpr int RefusedStatus = 1;

// The exit status of a run whose search failed after its first match: the
// matches it had not yet yielded were neither mirrored nor judged.
constexpr int SearchStoppedStatus = 3;

// A run over the matches of a pattern, as the command line asked for it.
struct BatchRun {
    const char* pattern;
    Job job;
    bool dryRun;            // judge every match as a real run would, change none
    const char* widthText;  // the width as typed, for the hints that repeat it
    const char* optionsText;  // the options as typed, shell words each with a blank after it
    // Where each match's mirror is written, under the match's name, the
    // match itself only read; null to mirror each match in place.
    const char* outputFolder;
};

// Runs the batch and returns the exit status: PartlyMirroredStatus,
// SearchStoppedStatus, otherwise 0, also when single files were refused. A
// dry run, and a run that writes copies into a folder, end with 0,
// RefusedStatus (also for a folder that cannot be written into) or
// SearchStoppedStatus.
int RunBatch(const BatchRun& run);
