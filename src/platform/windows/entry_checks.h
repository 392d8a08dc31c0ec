// What the Windows layer decides about a match it opened by attributes
// only, before it is opened for reading or writing: whether it stands for
// another name, and whether it is the very entry of the folder held. Plain
// C++, so that the host's tests check the decision on cases wine cannot make
// (junctions, symbolic links as reparse points).
#pragma once

namespace entry_checks {

constexpr unsigned long kReparsePointAttribute = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
constexpr unsigned long kNameSurrogateBit = 0x20000000;  // of a reparse tag

}  // namespace entry_checks

// Whether a file with these attributes and reparse tag stands for another
// name (a symbolic link, a junction, a mount point, a WSL link), which is
// never followed. Other reparse points (a file kept in the cloud, a
// deduplicated one) are the file itself.
constexpr bool StandsForAnotherName(unsigned long attributes, unsigned long reparseTag) {
    return (attributes & entry_checks::kReparsePointAttribute) != 0 &&
           (reparseTag & entry_checks::kNameSurrogateBit) != 0;
}

// Whether filePath, the opened file's path on its volume as the system
// reports it ("\art\a.bmp"), is the entry name of the folder at folderPath
// (reported the same way). sameText(a, b, length) compares as the file
// system does, ignoring case. The system may report an entry's name without
// its trailing dots and blanks (wine does, though it opens the file that has
// them): that is the same entry.
template <typename Unit, typename SameText>
bool IsEntryPath(const Unit* filePath, unsigned fileLength, const Unit* folderPath,
                 unsigned folderLength, const Unit* name, SameText sameText) {
    if (folderLength != 0 && folderPath[folderLength - 1] == '\\') {
        --folderLength;
    }
    if (fileLength <= folderLength + 1 || filePath[folderLength] != '\\' ||
        !sameText(filePath, folderPath, folderLength)) {
        return false;
    }
    const Unit* reported = filePath + folderLength + 1;
    const unsigned reportedLength = fileLength - folderLength - 1;
    unsigned nameLength = 0;
    while (name[nameLength] != 0) {
        ++nameLength;
    }
    for (int tidied = 0; tidied < 2; ++tidied) {
        if (reportedLength == nameLength && sameText(reported, name, nameLength)) {
            return true;
        }
        while (nameLength > 0 && (name[nameLength - 1] == '.' || name[nameLength - 1] == ' ')) {
            --nameLength;
        }
    }
    return false;
}
