// Error codes and their texts. The pending code lives here rather than in
// errno, so that library calls made inside the layer cannot disturb it: it
// changes only where a call of the layer says so.
#include <cstring>

#include "platform/win32_subset.h"
#include "platform/utf8_calls.h"

namespace {
DWORD pendingCode = NO_ERROR;
}

DWORD GetLastError() {
    return pendingCode;
}

void SetLastError(DWORD code) {
    pendingCode = code;
}

DWORD FormatMessageUtf8(DWORD flags, LPCVOID, DWORD code, DWORD, LPSTR buffer, DWORD capacity,
                        va_list*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
        return 0;
    }
    // The system's description ends with CR LF, as Windows' texts do, so the
    // tool can treat the texts of both systems alike.
    const char* text = code == ERROR_SHARING_VIOLATION ? "File in use by another program"
                       : code == ERROR_NO_SAFE_REOPEN
                           ? "Not opened: without /proc it cannot be opened safely"
                           : std::strerror(static_cast<int>(code));
    const std::size_t textLength = std::strlen(text);
    const std::size_t length = textLength + 2;
    if (length + 1 > capacity) {
        return 0;
    }
    std::memcpy(buffer, text, textLength);
    buffer[textLength] = '\r';
    buffer[textLength + 1] = '\n';
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}
