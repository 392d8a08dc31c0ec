// Where the system starts the process: record what Windows would keep for us
// and hand over to the tool's own entry, which never returns.
#include <csignal>

#include "platform/posix/process.h"
#include "runtime/entry.h"

int main(int argc, char** argv) {
    // Output to a closed pipe is lost and the run goes on, as on Windows;
    // the default action would end the whole batch at the next message.
    std::signal(SIGPIPE, SIG_IGN);
    RecordProcessArguments(argc, argv);
    ProgramEntry();
}
