// The one door to the operating system. The tool is written against the
// Win32 calls it needs; on Windows those are the real ones, elsewhere our own
// layer in platform/posix provides the same names, types and constants
// (declared in win32_subset.h).
#pragma once

#ifdef _WIN32
// Only the calls the tool makes, and no min/max macros in the way of C++.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/win32_subset.h"
#endif
