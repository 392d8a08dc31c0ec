// The process's own start-up: no run-time library runs before or after it.
#pragma once

// A start-up hook: run once, before the main routine.
typedef void (*StartupHook)();

// Calls every non-empty slot from first up to, not including, end, in order.
void RunHooks(const StartupHook* first, const StartupHook* end);

// Where the process starts: splits the command line, runs the start-up
// table, runs the batch and ends the process with its status.
extern "C" [[noreturn]] void ProgramEntry();
