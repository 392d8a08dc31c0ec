#include "runtime/entry.h"

#include "platform/shell.h"
#include "platform/win32_api.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/messages.h"
#include "runtime/command_options.h"

namespace {

// Fixed when the program is built; constant data, so nothing has to run to
// fill it in.
constexpr StartupHook startupTable[] = {
    InitOutputHandle,
};

}  // namespace

void RunHooks(const StartupHook* first, const StartupHook* end) {
    for (const StartupHook* slot = first; slot != end; ++slot) {
        if (*slot != nullptr) {
            (*slot)();
        }
    }
}

extern "C" void ProgramEntry() {
    const int count = TakeArguments();
    RunHooks(startupTable, startupTable + sizeof startupTable / sizeof startupTable[0]);
    const int status = RunCommandLine(ReadCommandLine(count, ArgumentVector()));
    WriteKeptOutput();
    // A window that would close with the run stays until its lines are read.
    if (ConsoleClosesWithTheRun()) {
        PrintLines(texts::kPressEnterLine);
        WaitForEnter();
    }
    ExitProcess(static_cast<UINT>(status));
}
