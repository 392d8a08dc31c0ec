// Test helper for the Windows build, run under wine next to the tool.
//
//   probe text CODE   writes the system's text for the error code, exactly
//                     as the tool asks for it (CR LF included)
//   probe hold PATH   opens PATH for reading and writing without sharing,
//                     writes "y" (held) or "n", and keeps it open until its
//                     standard input ends
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

void Write(const char* text, DWORD length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

int SystemText(const char* codeText) {
    const DWORD code = static_cast<DWORD>(std::strtoul(codeText, nullptr, 10));
    char text[1024];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    Write(text, length);
    return length != 0 ? 0 : 1;
}

int Hold(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    Write(file != INVALID_HANDLE_VALUE ? "y" : "n", 1);
    char ignored[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &got, nullptr) &&
           got != 0) {
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "text") == 0) {
        return SystemText(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv[2]);
    }
    Write("usage: probe text CODE | probe hold PATH\n", 41);
    return 2;
}
