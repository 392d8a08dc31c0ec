// Console messages and failure reports. Every message of the tool goes to
// standard output through these two routines.
#pragma once

#include "platform/win32_api.h"

// Start-up hook: obtains the standard output handle once.
void InitOutputHandle();

// Every text is written with its lines ended as the system ends them: the
// texts' CR LF as it stands on Windows, LF alone on POSIX.

// Formats the message (%s, %d) and writes it; returns the bytes written.
// A name is written whole up to the longest path the system takes; only a
// text longer than that (a pattern no system could open) is cut, at a
// character boundary and marked with "...", and the rest of the line,
// its line end included, is still written.
int PrintText(const char* format, ...);

// Writes text of the tool's own (the banner, a hint) as it is, its lines
// and all; returns the bytes written.
int PrintLines(const char* text);

// While a file is held (signals held back so that it ends whole or
// untouched), a write to a stalled output (a pager, a paused terminal, a
// pipe nobody reads) would hold the run, and with it every signal sent to
// end it. Between DeferOutput and WriteDeferredOutput the tool's lines are
// kept instead, in order, and written by WriteDeferredOutput; what does not
// fit the room kept for them is written at once rather than lost.
void DeferOutput();
void WriteDeferredOutput();

// Writes the lines kept so far (deferred, or gathered for an output that
// takes them at once). Before the run ends, and before a signal may end it.
void WriteKeptOutput();

// The error code a report describes is the pending one (GetLastError), as
// the failed system call left it: report before any other call can change
// it. Every call of the platform that can fail says whether it leaves a code
// pending. Writing a message leaves the pending code as it found it.

// Writes the message followed by the system's text for the pending error
// code, as one line. The system's text ends in CR LF itself;
// with no code pending (or no text for it) the message's own last two
// characters are dropped instead, so messages end in ": " or "\r\n" and read
// well either way. The system's text always has room, however long the
// name in the message. Returns the code that was pending (0 for none).
DWORD ReportFailure(const char* format, ...);

// The same for a failure the tool finds itself, where no system call failed:
// the code is the one given (NO_ERROR for the message alone), whatever is
// pending. Returns it.
DWORD ReportFailureWithCode(DWORD code, const char* format, ...);
