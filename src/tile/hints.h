// Lines that follow a report or the usage to say what the user most likely
// meant, in the words of the shells of this system and in the user's own:
// the width, pattern and folder typed, never an example's.
#pragma once

#include <cstddef>

#include "runtime/messages.h"

// The hints and help lines written for the shells of this system.
const texts::ShellTexts& TextsOfTheShell();

// The word as this system's shells take it back unchanged: as it is where
// nothing in it is special to them, otherwise quoted ('...' in POSIX shells,
// a quote in it as '\''; "..." in cmd and PowerShell). Written to buffer
// and returned; cut short (never inside a character) when it does not fit.
const char* ShellWord(const char* word, char* buffer, std::size_t capacity);

// The words of a command line a hint repeats: the options typed (shell
// words, each followed by a blank; "" for none) and the width as typed.
struct TypedWords {
    const char* options;
    const char* width;
};

// After a folder was named where its sheets were meant (`art/`, or `art`
// alone): the line that names them with a wildcard in it, with the options
// and the width typed.
void PrintFolderHint(const char* folder, const TypedWords& typed);

// After a pattern with a wildcard in its folder part found nothing: the
// line that reaches every folder under the part before the first wildcard,
// with the options, the pattern's last part and the width typed.
void PrintFolderWildcardHint(const char* pattern, const TypedWords& typed);
