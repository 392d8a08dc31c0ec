// Faults in a view arrive as exceptions: an in-page error when the page
// cannot be read or written (a disk that is full under a sparse, compressed
// or copy-on-write file, a share that drops, a drive pulled out), an access
// violation where wine reports a failed page so. Without a C run-time there
// is no structured exception handling of the compiler's; a vectored handler,
// added only while the work runs, jumps back to the innermost guard whose
// range holds the address and passes every other exception on.
#include "platform/view_guard.h"

#include "platform/win32_api.h"

namespace {

struct Guard {
    ULONG_PTR begin;
    ULONG_PTR end;
    Guard* outer;
    DWORD code;          // the system's code for what failed
    void* landing[5];    // for __builtin_setjmp, which needs nothing of a run-time
};

Guard* volatile innermost = nullptr;

// 32-bit Windows keeps a chain of frame-based handlers at fs:[0], in stack
// frames; the jump back must not leave it pointing into frames it discards.
// 64-bit Windows finds handlers from tables and keeps no such chain.
#if defined(__i386__)
void* HandlerChain() {
    void* chain;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(chain));
    return chain;
}
void RestoreHandlerChain(void* chain) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(chain) : "memory");
}
#else
void* HandlerChain() {
    return nullptr;
}
void RestoreHandlerChain(void*) {}
#endif

// The status behind an in-page error, as the code the system's texts know.
DWORD CodeOfInPageStatus(ULONG_PTR status) {
    switch (static_cast<DWORD>(status)) {
        case 0xC000007Fu:  // STATUS_DISK_FULL
            return ERROR_DISK_FULL;
        case 0xC0000011u:  // STATUS_END_OF_FILE
            return ERROR_HANDLE_EOF;
        case 0xC00000C4u:  // STATUS_UNEXPECTED_NETWORK_ERROR
            return ERROR_UNEXP_NET_ERR;
        case 0xC000009Du:  // STATUS_DEVICE_NOT_CONNECTED
            return ERROR_DEVICE_NOT_CONNECTED;
        default:
            return ERROR_SWAPERROR;  // "Error performing inpage operation."
    }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    const bool inPage = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
    if ((!inPage && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) ||
        record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const ULONG_PTR address = record->ExceptionInformation[1];
    for (Guard* guard = innermost; guard != nullptr; guard = guard->outer) {
        if (address >= guard->begin && address < guard->end) {
            guard->code = !inPage ? ERROR_NOACCESS
                          : record->NumberParameters >= 3
                              ? CodeOfInPageStatus(record->ExceptionInformation[2])
                              : ERROR_SWAPERROR;
            __builtin_longjmp(guard->landing, 1);
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool RunGuardedCall(void* first, std::size_t length, const GuardedCall& call) {
    Guard guard;
    guard.begin = reinterpret_cast<ULONG_PTR>(first);
    guard.end = guard.begin + length;
    guard.outer = innermost;
    guard.code = ERROR_SWAPERROR;
    // First in line, so that no other handler sees a fault of ours.
    PVOID handler = AddVectoredExceptionHandler(1, OnException);
    if (handler == nullptr) {
        call.run(call);
        return true;
    }
    void* const chain = HandlerChain();
    if (__builtin_setjmp(guard.landing) != 0) {
        RestoreHandlerChain(chain);
        innermost = guard.outer;
        RemoveVectoredExceptionHandler(handler);
        SetLastError(guard.code);
        return false;
    }
    innermost = &guard;
    call.run(call);
    innermost = guard.outer;
    RemoveVectoredExceptionHandler(handler);
    return true;
}
