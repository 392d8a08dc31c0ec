// Test helper for the Windows build, run under wine next to the tool.
//
//   probe text CODE   writes the system's text for the error code, exactly
//                     as the tool asks for it (CR LF included)
//   probe codepage    writes the ANSI code page the system gives programs
//                     (wine takes it from LANG)
//   probe hold PATH   opens PATH for reading and writing without sharing,
//                     writes "y" (held) or "n", and keeps it open until its
//                     standard input ends
//   probe short NAME  writes the 8.3 short name of NAME (in the current
//                     folder, ASCII), as dir /x shows it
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
    // In UTF-8, as the tool writes it to a pipe.
    WCHAR wide[1024];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide, 1024, nullptr);
    char text[4096];
    const int bytes = length == 0 ? 0
                                  : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length),
                                                        text, sizeof text, nullptr, nullptr);
    Write(text, static_cast<DWORD>(bytes));
    return bytes != 0 ? 0 : 1;
}

int CodePage() {
    char digits[16];
    int length = 0;
    for (UINT page = GetACP(); page != 0 || length == 0; page /= 10) {
        digits[length++] = static_cast<char>('0' + page % 10);
    }
    char text[16];
    for (int i = 0; i < length; ++i) {
        text[i] = digits[length - 1 - i];
    }
    Write(text, static_cast<DWORD>(length));
    return 0;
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

int ShortName(const char* name) {
    WCHAR wide[MAX_PATH];
    WCHAR shortPath[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, MAX_PATH) == 0) {
        return 1;
    }
    const DWORD length = GetShortPathNameW(wide, shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    char text[MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, shortPath, static_cast<int>(length), text,
                                          sizeof text, nullptr, nullptr);
    Write(text, static_cast<DWORD>(bytes));
    return bytes != 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "text") == 0) {
        return SystemText(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "codepage") == 0) {
        return CodePage();
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "short") == 0) {
        return ShortName(argv[2]);
    }
    const char usage[] = "usage: probe text CODE | probe codepage | probe hold PATH | probe short NAME\n";
    Write(usage, sizeof usage - 1);
    return 2;
}
