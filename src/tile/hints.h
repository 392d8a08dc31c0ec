// Lines that follow a report or the usage to say what the user most likely
// meant, in the words of the shells of this system.
#pragma once

#include "runtime/messages.h"

// The hints and help lines written for the shells of this system.
const texts::ShellTexts& TextsOfTheShell();

// After a folder was named where its sheets were meant (`art/`, or `art`
// alone): the line that names them with a wildcard in it.
void PrintFolderHint(const char* folder);
