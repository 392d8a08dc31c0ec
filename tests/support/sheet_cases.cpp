#include "support/sheet_cases.h"

const std::vector<SheetCase>& SheetCases() {
    static const std::vector<SheetCase> cases = {
        // Rows without padding.
        {{8, 128, 32, false}, MirrorTilesJob(16)}, {{8, 128, 32, true}, MirrorTilesJob(16)}, {{8, 64, 8, false}, MirrorTilesJob(16)},
        {{8, 96, 7, false}, MirrorTilesJob(32)},   {{8, 24, 5, true}, MirrorTilesJob(8)},    {{8, 20, 3, false}, MirrorTilesJob(4)},
        {{8, 60, 5, false}, MirrorTilesJob(4)},    {{8, 36, 2, false}, MirrorTilesJob(6)},   {{8, 24, 3, true}, MirrorTilesJob(6)},
        {{8, 128, 4, true}, MirrorTilesJob(64)},   {{8, 256, 3, false}, MirrorTilesJob(64)}, {{4, 128, 32, false}, MirrorTilesJob(16)},
        {{4, 128, 32, true}, MirrorTilesJob(8)},   {{4, 64, 8, false}, MirrorTilesJob(16)},  {{4, 40, 6, false}, MirrorTilesJob(8)},
        {{4, 8, 5, true}, MirrorTilesJob(8)},      {{4, 12, 5, true}, MirrorTilesJob(4)},    {{4, 24, 2, false}, MirrorTilesJob(6)},
        {{4, 24, 4, false}, MirrorTilesJob(6)},    {{4, 64, 2, true}, MirrorTilesJob(32)},   {{4, 48, 2, false}, MirrorTilesJob(2)},
        {{4, 16, 3, false}, MirrorTilesJob(2)},
        // Padded rows: 8-bit widths 2, 6, 18 and 100; 4-bit widths 2, 6, 10, 12 and 20.
        {{8, 2, 9, false}, MirrorTilesJob(2)},     {{8, 6, 7, false}, MirrorTilesJob(6)},    {{8, 6, 4, true}, MirrorTilesJob(2)},
        {{8, 6, 5, false}, MirrorTilesJob(6)},     {{8, 18, 5, false}, MirrorTilesJob(6)},   {{8, 18, 3, true}, MirrorTilesJob(18)},
        {{8, 18, 3, true}, MirrorTilesJob(6)},     {{8, 18, 4, false}, MirrorTilesJob(2)},   {{8, 100, 3, false}, MirrorTilesJob(10)},
        {{8, 100, 2, true}, MirrorTilesJob(20)},   {{8, 100, 4, false}, MirrorTilesJob(50)}, {{8, 100, 3, false}, MirrorTilesJob(4)},
        {{8, 100, 4, false}, MirrorTilesJob(20)},  {{4, 2, 5, false}, MirrorTilesJob(2)},    {{4, 6, 3, true}, MirrorTilesJob(6)},
        {{4, 6, 4, false}, MirrorTilesJob(2)},     {{4, 6, 2, true}, MirrorTilesJob(2)},     {{4, 10, 3, false}, MirrorTilesJob(10)},
        {{4, 10, 2, true}, MirrorTilesJob(2)},     {{4, 12, 3, false}, MirrorTilesJob(4)},   {{4, 20, 3, false}, MirrorTilesJob(4)},    {{4, 20, 5, true}, MirrorTilesJob(10)},   {{4, 20, 2, false}, MirrorTilesJob(20)},
        // Odd widths: whole bytes at 8 bits; at 4 bits tiles whose edges fall
        // inside bytes, rows of an odd number of tiles ending inside their
        // last byte (widths 27, 15, 9 and 21).
        {{8, 72, 9, false}, MirrorTilesJob(9)},    {{8, 27, 3, true}, MirrorTilesJob(3)},    {{8, 15, 4, false}, MirrorTilesJob(5)},
        {{8, 9, 2, false}, MirrorTilesJob(9)},     {{4, 72, 9, false}, MirrorTilesJob(9)},   {{4, 27, 3, false}, MirrorTilesJob(9)},
        {{4, 15, 5, true}, MirrorTilesJob(3)},     {{4, 9, 4, false}, MirrorTilesJob(3)},    {{4, 21, 2, false}, MirrorTilesJob(7)},
        {{4, 45, 3, false, 124, 300}, MirrorTilesJob(5)},
        // V5 headers with a colour profile after the rows.
        {{8, 18, 4, false, 124, 3144}, MirrorTilesJob(6)}, {{8, 64, 3, true, 124, 500}, MirrorTilesJob(16)},
        {{4, 20, 3, false, 124, 3144}, MirrorTilesJob(10)}, {{4, 32, 2, false, 124, 7}, MirrorTilesJob(8)},
    };
    return cases;
}

std::string Describe(const SheetCase& sheet) {
    const SheetShape& shape = sheet.shape;
    return std::to_string(shape.bits) + "-bit " + std::to_string(shape.width) + "x" +
           std::to_string(shape.height) + (shape.topDown ? " top-down" : "") +
           (shape.infoSize == 124 ? " V5" : "") + ", tiles of " + std::to_string(sheet.job.tileWidth);
}
