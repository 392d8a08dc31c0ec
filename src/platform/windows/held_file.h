// The file the tool holds for writing, known to the Windows layer: views are
// made by the system's own calls, and nothing leads from a view back to its
// file. The tool holds one file at a time, opened with CreateFileUtf8.
#pragma once

#include "platform/win32_api.h"

void RecordWritableFile(HANDLE file);

// The file most recently opened for writing, or INVALID_HANDLE_VALUE.
HANDLE WritableFile();
