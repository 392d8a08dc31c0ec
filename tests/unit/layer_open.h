// Opening a file through the layer as the tool opens a match: found in its
// folder, opened there without being followed, then opened again with the
// access wanted.
#pragma once

#include <string>

#include "platform/utf8_calls.h"

// The handle OpenMatchUtf8 gives for the file at path (it reads and writes
// nothing), or INVALID_HANDLE_VALUE.
inline HANDLE OpenMatchAt(const std::string& path) {
    FolderSearch search{};
    FoundFile found{};
    if (!FindFirstMatchUtf8(path.c_str(), &search, &found)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE match = OpenMatchUtf8(search, found.cFileName, path.c_str());
    CloseFolderSearch(search);
    return match;
}

// The file at path opened for access with shareMode, or INVALID_HANDLE_VALUE.
inline HANDLE OpenThroughTheLayer(const std::string& path, DWORD access, DWORD shareMode) {
    const HANDLE match = OpenMatchAt(path);
    if (match == INVALID_HANDLE_VALUE) {
        return match;
    }
    const HANDLE file = ReOpenFile(match, access, shareMode, 0);
    CloseHandle(match);
    return file;
}
