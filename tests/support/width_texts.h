// Tile widths as a user may type them, with the number the tool reads from
// each: one table for the unit test of the reading and the end-to-end test
// of what the tool then does.
#pragma once

#include <cstdint>
#include <vector>

struct WidthText {
    const char* text;
    std::int32_t read;  // the tool's decimal: digits wrap past 32 bits
    bool wraps;         // its digits went past 2147483647: never the width typed
};

std::vector<WidthText> WidthTexts();

// What the tool does with a width it read: below 2, or wrapped, it refuses
// the run; otherwise it uses that width, odd ones too.
inline bool Usable(const WidthText& width) {
    return width.read >= 2 && !width.wraps;
}
