// Where the system starts the process: record what Windows would keep for us
// and hand over to the tool's own entry, which never returns.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/process.h"
#include "runtime/entry.h"

namespace {

// A standard stream closed by whoever started us would let the next file
// opened take its number, and messages meant for standard output would then
// be written into that file. The streams are kept taken, by /dev/null.
void KeepStandardStreamsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened > 2) {
                close(opened);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsTaken();
    // Output to a closed pipe, or past the file-size limit (ulimit -f), is
    // lost and the run goes on, as on Windows; the default action would end
    // the whole batch at the next message.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    RecordProcessArguments(argc, argv);
    ProgramEntry();
}
