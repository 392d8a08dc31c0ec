// Opening a file through the layer as the tool opens a match: found in its
// folder, opened there without being followed, then opened again with the
// access wanted.
#pragma once

#include <string>

#include "platform/utf8_calls.h"

// The file at path as the search found it, and the search, whose folder
// the match is opened again in: both held until Close.
struct LayerMatch {
    FolderSearch search{};
    HANDLE match = INVALID_HANDLE_VALUE;  // as OpenMatchUtf8 gives it

    void Close() {
        if (match != INVALID_HANDLE_VALUE) {
            CloseHandle(match);
            CloseFolderSearch(search);
            match = INVALID_HANDLE_VALUE;
        }
    }
};

// match is INVALID_HANDLE_VALUE when the file cannot be found or opened.
inline LayerMatch OpenMatchAt(const std::string& path) {
    LayerMatch result;
    FoundFile found{};
    if (!FindFirstMatchUtf8(path.c_str(), &result.search, &found)) {
        return result;
    }
    result.match = OpenMatchUtf8(result.search, found.cFileName, path.c_str());
    if (result.match == INVALID_HANDLE_VALUE) {
        CloseFolderSearch(result.search);
    }
    return result;
}

// The file at path opened for access with shareMode, or INVALID_HANDLE_VALUE.
inline HANDLE OpenThroughTheLayer(const std::string& path, DWORD access, DWORD shareMode) {
    LayerMatch found = OpenMatchAt(path);
    if (found.match == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = ReOpenFile(found.match, access, shareMode, 0);
    found.Close();
    return file;
}
