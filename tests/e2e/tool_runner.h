// Everything an end-to-end test needs to run the built tool as a user would:
// in a scratch directory, with its standard output captured, its exit status
// and its files looked at after. The suite runs against the tool on this
// system, or against another build of it (the Windows executable under wine,
// a Linux tool for another processor under qemu): see tool_settings.h.
#pragma once

#include "e2e/file_table.h"
#include "e2e/held_files.h"
#include "e2e/output_matching.h"
#include "e2e/processes.h"
#include "e2e/system_errors.h"
#include "e2e/tool_settings.h"
#include "support/bitmap_builder.h"
#include "support/expected_output.h"
#include "support/scratch_directory.h"
