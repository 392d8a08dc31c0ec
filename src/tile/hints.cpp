#include "tile/hints.h"

#include "platform/c_functions.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "runtime/console.h"

const texts::ShellTexts& TextsOfTheShell() {
    return SystemShellFamily() == ShellFamily::Windows ? texts::kWindowsShellTexts
                                                       : texts::kPosixShellTexts;
}

void PrintFolderHint(const char* folder) {
    // Too large for the stack on Windows.
    static char named[PathCapacity + 1];
    const std::size_t length = strlen(folder);
    if (length + 2 > sizeof named) {
        return;
    }
    memcpy(named, folder, length);
    std::size_t end = length;
    // The folder ends with a separator, so that the wildcard names the
    // sheets inside it.
    if (end == 0 || DirectoryPartLength(named) != end) {
        named[end++] = PathSeparator;
    }
    named[end] = '\0';
    PrintText(TextsOfTheShell().folderHint, named);
}
