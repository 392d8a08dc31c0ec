// Console messages and failure reports. Every message of the tool goes to
// standard output through these two routines.
#pragma once

#include "platform/win32_api.h"

// Characters one message may take, terminator included.
constexpr int MessageCapacity = 1024;

// Start-up hook: obtains the standard output handle once.
void InitOutputHandle();

// Formats the message (%s, %d) and writes it unchanged; returns the bytes written.
int PrintText(const char* format, ...);

// Writes the message followed by the system's text for the pending error code,
// as one line ended by CR LF. Returns the code that was pending (0 for none).
DWORD ReportFailure(const char* format, ...);
