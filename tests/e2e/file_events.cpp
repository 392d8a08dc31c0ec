#include "e2e/file_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

// Waits for the first event on the watch whose name is name and whose mask
// has the bits asked for; false when none comes within the time given.
bool WaitForEvent(int notify, const char* name, std::uint32_t mask, int milliseconds) {
    alignas(inotify_event) char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const ssize_t got = read(notify, buffer, sizeof buffer);
        if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & mask) != 0 && event->len > 0 && std::strcmp(event->name, name) == 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}
