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
//   probe followed NAME OTHER COUNT
//                     opens NAME COUNT times as the tool looks at a match, and
//                     writes how often it held OTHER's file named as NAME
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

// Opens NAME for its attributes only, stopping at a reparse point, COUNT
// times, and writes how often the handle held OTHER's file while its name
// was NAME's own: the file reached through a link, named as the entry. Each
// open is judged as the tool judges its own, by the file index and by the
// name the handle reports, so a count above zero is a moment no check of
// the tool's can see.
int Followed(const char* name, const char* other, const char* countText) {
    WCHAR wideName[MAX_PATH];
    WCHAR wideOther[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, MAX_PATH) == 0 ||
        MultiByteToWideChar(CP_UTF8, 0, other, -1, wideOther, MAX_PATH) == 0) {
        return 1;
    }
    const HANDLE target = CreateFileW(wideOther, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION targetInformation;
    if (target == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(target, &targetInformation)) {
        return 1;
    }
    CloseHandle(target);
    // The name as the handle gives it ends with the last part of NAME.
    const WCHAR* last = wideName;
    for (const WCHAR* at = wideName; *at != 0; ++at) {
        if (*at == L'\\' || *at == L'/') {
            last = at + 1;
        }
    }
    const int lastLength = lstrlenW(last);
    const long count = std::strtol(countText, nullptr, 10);
    long followed = 0;
    for (long i = 0; i < count; ++i) {
        const HANDLE file =
            CreateFileW(wideName, FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        BY_HANDLE_FILE_INFORMATION information;
        struct {
            FILE_NAME_INFO info;
            WCHAR rest[MAX_PATH];
        } named;
        if (GetFileInformationByHandle(file, &information) &&
            information.nFileIndexLow == targetInformation.nFileIndexLow &&
            information.nFileIndexHigh == targetInformation.nFileIndexHigh &&
            GetFileInformationByHandleEx(file, FileNameInfo, &named, sizeof named)) {
            const int units = static_cast<int>(named.info.FileNameLength / sizeof(WCHAR));
            if (units >= lastLength &&
                CompareStringOrdinal(named.info.FileName + units - lastLength, lastLength, last,
                                     lastLength, TRUE) == CSTR_EQUAL) {
                ++followed;
            }
        }
        CloseHandle(file);
    }
    char text[24];
    int length = 0;
    char digits[24];
    do {
        digits[length++] = static_cast<char>('0' + followed % 10);
        followed /= 10;
    } while (followed != 0);
    for (int i = 0; i < length; ++i) {
        text[i] = digits[length - 1 - i];
    }
    Write(text, static_cast<DWORD>(length));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "followed") == 0) {
        return Followed(argv[2], argv[3], argv[4]);
    }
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
    const char usage[] = "usage: probe text CODE | probe codepage | probe hold PATH | probe short NAME | "
                         "probe followed NAME OTHER COUNT\n";
    Write(usage, sizeof usage - 1);
    return 2;
}
