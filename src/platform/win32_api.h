// The one door to the operating system. The tool is written against the
// Win32 calls it needs; on Windows those are the real ones, elsewhere our own
// layer in platform/posix provides the same names, types and constants.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/win32_subset.h"
#endif
