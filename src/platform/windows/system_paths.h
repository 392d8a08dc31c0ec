// What the Windows calls that carry names share with the output folder's:
// a path in the system's own form, and the folder of one held.
#pragma once

#include "platform/win32_api.h"

// The path as the wide calls must be given it (absolute, behind the prefix
// that lifts the length limit, its last name as typed), in a buffer the
// next call reuses; null with the code pending.
const WCHAR* SystemPathOf(LPCSTR path);

// The folder part of a path in that form, opened and held: neither renamed,
// moved nor deleted while held. INVALID_HANDLE_VALUE with the code pending.
HANDLE HoldFolderOfPath(const WCHAR* path);

// Whether the folder part of a path in that form still names the folder
// held (wine lets a Linux process rename it all the same).
bool FolderPartStillNames(const WCHAR* path, HANDLE folder);
