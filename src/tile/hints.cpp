#include "tile/hints.h"

#include "platform/c_functions.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "runtime/console.h"
#include "runtime/line_format.h"

namespace {

bool Posix() {
    return SystemShellFamily() == ShellFamily::Posix;
}

// Whether the shells of this system read the character as themselves in an
// unquoted word. Bytes of non-ASCII characters are kept as they are.
bool PlainInShell(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        static_cast<unsigned char>(c) >= 0x80) {
        return true;
    }
    const char* plain = Posix() ? "_-+=.,/:@%^" : "_-+.:\\/*?@#$~[]{}";
    for (; *plain != '\0'; ++plain) {
        if (*plain == c) {
            return true;
        }
    }
    return false;
}

// An empty text to build in buffer (AppendText cuts what does not fit).
LineText EmptyText(char* buffer, std::size_t capacity) {
    buffer[0] = '\0';
    return LineText{buffer, 0, static_cast<unsigned>(capacity)};
}

// The part of a quoted word: in POSIX single quotes a quote is closed,
// escaped and opened again; Windows names hold no double quote.
void AppendQuotedPart(LineText* text, const char* part) {
    char one[2] = {0, 0};
    for (; *part != '\0'; ++part) {
        one[0] = *part;
        AppendText(text, Posix() && *part == '\'' ? "'\\''" : one);
    }
}

}  // namespace

const texts::ShellTexts& TextsOfTheShell() {
    return Posix() ? texts::kPosixShellTexts : texts::kWindowsShellTexts;
}

const char* ShellWord(const char* word, char* buffer, std::size_t capacity) {
    bool plain = *word != '\0';
    for (const char* at = word; *at != '\0' && plain; ++at) {
        plain = PlainInShell(*at);
    }
    LineText text = EmptyText(buffer, capacity);
    const char* quote = Posix() ? "'" : "\"";
    if (plain) {
        AppendText(&text, word);
        return buffer;
    }
    AppendText(&text, quote);
    AppendQuotedPart(&text, word);
    AppendText(&text, quote);
    return buffer;
}

void PrintFolderHint(const char* folder, const TypedWords& typed) {
    // Too large for the stack on Windows.
    static char named[PathCapacity + 1];
    static char quoted[4 * PathCapacity];
    static char widthWord[256];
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
    // Inside the hint's own quotes around the folder and its wildcard.
    LineText text = EmptyText(quoted, sizeof quoted);
    AppendQuotedPart(&text, named);
    PrintText(TextsOfTheShell().folderHint, typed.options, quoted,
              ShellWord(typed.width, widthWord, sizeof widthWord));
}

void PrintFolderWildcardHint(const char* pattern, const TypedWords& typed) {
    static char folder[PathCapacity + 2];
    static char folderWord[4 * PathCapacity];
    static char search[PathCapacity + 4];
    static char searchWord[4 * PathCapacity];
    static char widthWord[256];
    // The folder: the parts before the first one that holds a wildcard.
    const std::size_t wildcard = FirstWildcard(pattern);
    if (wildcard + 1 > sizeof folder) {
        return;
    }
    memcpy(folder, pattern, wildcard);
    folder[wildcard] = '\0';
    std::size_t end = DirectoryPartLength(folder);
    // Without its closing separator, unless that is the whole of it (the root).
    if (end > 1) {
        --end;
    }
    folder[end] = '\0';
    if (end == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    }
    // What to look for in each: the pattern's last part, as typed.
    const char* last = pattern + DirectoryPartLength(pattern);
    LineText text = EmptyText(search, sizeof search);
    if (Posix()) {
        AppendText(&text, "{}/");
    }
    AppendText(&text, last);
    ShellWord(folder, folderWord, sizeof folderWord);
    ShellWord(search, searchWord, sizeof searchWord);
    ShellWord(typed.width, widthWord, sizeof widthWord);
    if (Posix()) {
        PrintText(TextsOfTheShell().folderWildcardHint, folder, folderWord, typed.options,
                  searchWord, widthWord);
    } else {
        PrintText(TextsOfTheShell().folderWildcardHint, last, folder, folderWord, searchWord,
                  typed.options, widthWord, folderWord, searchWord, typed.options, widthWord);
    }
}
