// FlipTiles on any file bytes with any tile width. The input is the width,
// four bytes little-endian, then the file. The file lies in a block of
// exactly its size, so the address sanitizer sees any access outside it.
//
// What must hold: a rejected file is unchanged; an accepted one keeps every
// byte before its pixels, and its pixels are mirrored as a plain exchange of
// byte pairs would mirror them; mirroring it again gives back the original.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/mirror_reference.h"
#include "tile/flip_tiles.h"

namespace {

std::uint32_t Le32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A header field, with the bytes a short file lacks read as zero.
std::uint32_t Field(const std::vector<std::uint8_t>& file, std::size_t offset, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        value = value << 8 | (offset + i < file.size() ? file[offset + i] : 0u);
    }
    return value;
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size - 4 > UINT32_MAX) {
        return 0;
    }
    const std::int32_t tileWidth = static_cast<std::int32_t>(Le32(data));
    const std::vector<std::uint8_t> original(data + 4, data + size);
    const std::size_t fileSize = original.size();

    std::uint8_t* view = static_cast<std::uint8_t*>(std::malloc(fileSize == 0 ? 1 : fileSize));
    std::copy(original.begin(), original.end(), view);
    const bool accepted = FlipTiles(view, static_cast<std::uint32_t>(fileSize), tileWidth);
    const std::vector<std::uint8_t> once(view, view + fileSize);

    if (!accepted) {
        Require(once == original, "a rejected file was changed");
    } else {
        const std::int32_t start = static_cast<std::int32_t>(Field(original, 10, 4));
        const bool fourBit = Field(original, 28, 2) == 4;
        Require(start >= 54, "pixels accepted inside the headers or before the file");
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(start), fileSize);
        Require(std::equal(view, view + kept, original.begin()), "a byte before the pixels changed");
        if (static_cast<std::size_t>(start) < fileSize) {
            const std::size_t runBytes =
                static_cast<std::size_t>(fourBit ? tileWidth / 2 : tileWidth);
            std::vector<std::uint8_t> expected = original;
            MirrorByBytePairs(expected, kept, fileSize - kept, runBytes, fourBit);
            Require(once == expected, "pixels differ from the pairwise mirror");
        }
        Require(FlipTiles(view, static_cast<std::uint32_t>(fileSize), tileWidth),
                "a mirrored file was rejected");
        Require(std::equal(view, view + fileSize, original.begin()),
                "mirroring twice did not give back the original");
    }
    std::free(view);
    return 0;
}
