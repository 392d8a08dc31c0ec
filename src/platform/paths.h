// Path rules that differ between systems, kept out of the tool's core.
#pragma once

// Length of the directory part of a path or pattern, including the separator
// that ends it: "art/*.bmp" gives 4, "*.bmp" gives 0. The enumeration yields
// bare names, so this is the prefix to put back in front of each of them.
unsigned DirectoryPartLength(const char* path);
