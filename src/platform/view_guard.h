// A store into a file's view can fail where no check could foresee it: the
// file cut short by another program, a network share that drops, a disk
// that cannot back a page after all. Such a failure arrives as a fault in
// the middle of the work (SIGBUS on Linux, an in-page error on Windows),
// which would end the run with a crash and leave the file half written
// without a word. This call turns it into a result.
#pragma once

#include <cstddef>

// Runs work(state) and returns true when it ran to its end. Returns false when
// an access inside [first, first + length) faulted: work was cut short
// there, the bytes it had stored stay stored, and the system's code for the
// failed access is pending. A fault anywhere else is not caught, so that a
// bug is never hidden. Calls may nest: the innermost whose range holds the
// address catches. work must own nothing that needs releasing (it is left
// without returning).
template <typename State>
bool RunCatchingViewFaults(void* first, std::size_t length, void (*work)(State& state),
                           State& state);

// What the call above runs on: the state and its work in one record, so
// that the guard, which each system implements once, needs no template.
struct GuardedCall {
    void (*run)(const GuardedCall& call);
    void (*work)();
    void* state;
};
bool RunGuardedCall(void* first, std::size_t length, const GuardedCall& call);

template <typename State>
bool RunCatchingViewFaults(void* first, std::size_t length, void (*work)(State& state),
                           State& state) {
    const GuardedCall call{
        [](const GuardedCall& self) {
            reinterpret_cast<void (*)(State&)>(self.work)(*static_cast<State*>(self.state));
        },
        reinterpret_cast<void (*)()>(work), &state};
    return RunGuardedCall(first, length, call);
}
