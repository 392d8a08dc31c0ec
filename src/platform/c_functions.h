// The C library functions the tool's own code may call, and no others.
//
// The Windows build has no C run-time (the process starts in ProgramEntry
// and imports only from KERNEL32.dll): src/platform/windows/
// compiler_support.cpp provides exactly these four, which the compiler may
// also call on its own, to clear or copy a record. Any other C function
// (strcmp, strchr, sprintf, ...) builds and passes every Linux test, then
// fails to link the .exe with "undefined reference": the quick loop links
// the x86-64 .exe to say so at once. Write such a loop by hand instead, or
// add the function to compiler_support.cpp and to this list.
#pragma once

#include <cstring>

using std::memcpy;
using std::memmove;
using std::memset;
using std::strlen;
