#include "support/header_refusals.h"

#include <functional>
#include <random>

#include "support/expected_output.h"
#include "tile/bitmap_layout.h"

namespace {

// A sheet of 16x3 pixels with a full palette; its rows fill the file exactly.
Bytes Base(int bits) {
    // The seed is fixed and the generator new on each call, so no row depends on how many sheets
    // were made before it.
    std::mt19937 random(7);
    // A row takes 16 bytes at 8 bits and 8 bytes at 4 bits, both multiples of four, so there is no
    // padding: one row more already runs past the end.
    return MakeRandomSheet({bits, 16, 3, false}, random);
}

// 14 + 40 header bytes and 256 palette entries of 4 bytes make 1078; only rows with the default
// depth of 8 may use it.
constexpr std::uint32_t kStart = 54 + 1024;  // 8-bit: headers and palette
constexpr std::uint32_t kSize = kStart + 3 * 16;

using Damage = std::function<void(Bytes&)>;

Damage Set32(std::size_t offset, std::uint32_t value) {
    return [=](Bytes& f) { PutLe32(f, offset, value); };
}

Damage Set16(std::size_t offset, std::uint16_t value) {
    return [=](Bytes& f) { PutLe16(f, offset, value); };
}

// Runs the damages in the order given, so where they overlap the second one wins.
Damage Both(Damage first, Damage second) {
    return [=](Bytes& f) {
        first(f);
        second(f);
    };
}

Damage PlanesAndBits(std::uint16_t planes, std::uint16_t bits) {
    return Both(Set16(bitmap::kPlanesOffset, planes), Set16(bitmap::kBitCountOffset, bits));
}

// For rows whose file stays intact and whose tile width alone is wrong: 16 pixels are not a whole
// number of tiles of 6 or of 32.
void Keep(Bytes&) {}

struct Row {
    const char* name;
    Damage damage;
    int tileWidth;
    Refusal refusal;
    int bits = 8;
    int tileHeight = 0;
    Transform transform = Transform::MirrorTiles;
};

}  // namespace

std::vector<HeaderRefusal> HeaderRefusals() {
    using R = Refusal;
    const Row rows[] = {
        // The signature and the file size.
        {"not-bm", [](Bytes& f) { f[0] = 'X'; }, 4, R::InvalidFormat},
        {"mb-swapped", Set16(bitmap::kTypeOffset, 0x424D), 4, R::InvalidFormat},
        {"size-zero", Set32(bitmap::kFileSizeOffset, 0), 4, R::InvalidFormat},
        {"size-one-less", Set32(bitmap::kFileSizeOffset, kSize - 1), 4, R::InvalidFormat},
        {"size-one-more", Set32(bitmap::kFileSizeOffset, kSize + 1), 4, R::InvalidFormat},
        {"size-highest", Set32(bitmap::kFileSizeOffset, 0xFFFFFFFFu), 4, R::InvalidFormat},
        // Compression, tested before the depth.
        {"run-length-8", Set32(bitmap::kCompressionOffset, 1), 4, R::Compressed},
        {"run-length-4", Set32(bitmap::kCompressionOffset, 2), 4, R::Compressed, 4},
        {"bitfields", Set32(bitmap::kCompressionOffset, 3), 4, R::Compressed},
        {"compression-all-ones", Set32(bitmap::kCompressionOffset, 0xFFFFFFFFu), 4, R::Compressed},
        {"compression-top-bit", Set32(bitmap::kCompressionOffset, 0x80000000u), 4, R::Compressed},
        {"compression-before-depth", Both(Set32(bitmap::kCompressionOffset, 1), Set16(bitmap::kBitCountOffset, 24)), 4, R::Compressed},
        {"compression-and-no-depth", Both(Set32(bitmap::kCompressionOffset, 0xFFFFFFFFu), PlanesAndBits(0, 0)), 4,
         R::Compressed},
        // Depth and planes.
        {"24-bit", Set16(bitmap::kBitCountOffset, 24), 4, R::NotFourOrEightBit},
        {"1-bit", Set16(bitmap::kBitCountOffset, 1), 4, R::NotFourOrEightBit},
        {"0-bit", PlanesAndBits(1, 0), 4, R::NotFourOrEightBit},
        {"65535-bit", PlanesAndBits(1, 65535), 4, R::NotFourOrEightBit},
        {"2-planes", Set16(bitmap::kPlanesOffset, 2), 4, R::NotFourOrEightBit},
        {"4-bit-0-planes", PlanesAndBits(0, 4), 4, R::NotFourOrEightBit, 4},
        {"4-bit-65535-planes", PlanesAndBits(65535, 4), 4, R::NotFourOrEightBit, 4},
        {"8-bit-0-planes", PlanesAndBits(0, 8), 4, R::NotFourOrEightBit},
        {"8-bit-65535-planes", PlanesAndBits(65535, 8), 4, R::NotFourOrEightBit},
        {"0-bit-0-planes", PlanesAndBits(0, 0), 4, R::NotFourOrEightBit},
        // Headers too short for the fields read, or pixels inside them.
        {"header-zero", Set32(bitmap::kInfoSizeOffset, 0), 4, R::InvalidFormat},
        {"core-header", Set32(bitmap::kInfoSizeOffset, 12), 4, R::InvalidFormat},
        {"header-of-39", Set32(bitmap::kInfoSizeOffset, 39), 4, R::InvalidFormat},
        {"header-highest", Set32(bitmap::kInfoSizeOffset, 0xFFFFFFFFu), 4, R::InvalidFormat},
        {"header-longer-than-the-offset", Set32(bitmap::kInfoSizeOffset, kStart - 13), 4, R::InvalidFormat},
        {"offset-inside-headers", Set32(bitmap::kPixelOffsetOffset, 53), 2, R::InvalidFormat},
        {"offset-in-the-file-header", Set32(bitmap::kPixelOffsetOffset, 2), 2, R::InvalidFormat},
        {"offset-in-the-info-header", Set32(bitmap::kPixelOffsetOffset, 14), 2, R::InvalidFormat},
        {"offset-inside-a-v5-header", Both(Set32(bitmap::kInfoSizeOffset, 124), Set32(bitmap::kPixelOffsetOffset, 14 + 123)), 2,
         R::InvalidFormat},
        {"offset-zero", Set32(bitmap::kPixelOffsetOffset, 0), 2, R::InvalidFormat},
        {"offset-minus-one", Set32(bitmap::kPixelOffsetOffset, 0xFFFFFFFFu), 2, R::InvalidFormat},
        {"offset-minus-four", Set32(bitmap::kPixelOffsetOffset, 0xFFFFFFFCu), 2, R::InvalidFormat},
        {"offset-minus-size", Set32(bitmap::kPixelOffsetOffset, 0u - kSize), 2, R::InvalidFormat},
        {"offset-lowest", Set32(bitmap::kPixelOffsetOffset, 0x80000000u), 2, R::InvalidFormat},
        // Sizes that describe no image.
        {"width-zero", Set32(bitmap::kWidthOffset, 0), 2, R::InvalidFormat},
        {"width-minus-16", Set32(bitmap::kWidthOffset, 0xFFFFFFF0u), 2, R::InvalidFormat},
        {"width-lowest", Set32(bitmap::kWidthOffset, 0x80000000u), 2, R::InvalidFormat},
        {"height-zero", Set32(bitmap::kHeightOffset, 0), 2, R::InvalidFormat},
        // Widths that are not whole tiles, whatever the bytes would allow.
        {"width-not-whole-tiles", Keep, 6, R::NotWholeTiles},
        {"width-33", Set32(bitmap::kWidthOffset, 33), 8, R::NotWholeTiles},
        {"tile-wider-than-the-sheet", Keep, 32, R::NotWholeTiles},
        {"4-bit-counts-pixels-not-bytes", Set32(bitmap::kWidthOffset, 24), 16, R::NotWholeTiles, 4},
        {"whole-tiles-before-rows-that-do-not-fit", Both(Set32(bitmap::kWidthOffset, 20), Set32(bitmap::kHeightOffset, 1000)), 16,
         R::NotWholeTiles},
        // Rows that the file does not hold.
        {"one-row-more", Set32(bitmap::kHeightOffset, 4), 4, R::InvalidFormat},
        {"one-row-more-top-down", Set32(bitmap::kHeightOffset, 0xFFFFFFFCu), 4, R::InvalidFormat},
        {"most-rows", Set32(bitmap::kHeightOffset, 0x7FFFFFFFu), 4, R::InvalidFormat},
        {"most-rows-top-down", Set32(bitmap::kHeightOffset, 0x80000000u), 4, R::InvalidFormat},
        {"wider-rows", Set32(bitmap::kWidthOffset, 40), 8, R::InvalidFormat},
        {"widest-whole-tiles", Set32(bitmap::kWidthOffset, 0x7FFFFFF8u), 8, R::InvalidFormat},
        {"widest-sheet", Set32(bitmap::kWidthOffset, 0x7FFFFFF0u), 16, R::InvalidFormat},
        {"rows-one-byte-past-the-end", Set32(bitmap::kPixelOffsetOffset, kStart + 1), 4, R::InvalidFormat},
        {"offset-at-the-end", Set32(bitmap::kPixelOffsetOffset, kSize), 4, R::InvalidFormat},
        {"offset-past-the-end", Set32(bitmap::kPixelOffsetOffset, kSize + 16), 4, R::InvalidFormat},
        {"offset-highest", Set32(bitmap::kPixelOffsetOffset, 0x7FFFFFFEu), 2, R::InvalidFormat},
        {"offset-highest-odd", Set32(bitmap::kPixelOffsetOffset, 0x7FFFFFFFu), 2, R::InvalidFormat},
        // A height given that the sheet's 3 rows are no whole number of, for
        // every transform; the width's refusal comes first.
        {"rows-not-whole-tiles-high", Keep, 16, R::NotWholeTileRows, 8, 2},
        {"flipped-rows-not-whole-tiles-high", Keep, 4, R::NotWholeTileRows, 8, 2,
         Transform::FlipTiles},
        {"4-bit-turned-rows-not-whole-tiles-high", Keep, 8, R::NotWholeTileRows, 4, 4,
         Transform::TurnTiles},
        {"width-before-height", Keep, 6, R::NotWholeTiles, 8, 2, Transform::FlipTiles},
        {"rows-past-the-end-of-whole-tiles-high", Set32(bitmap::kHeightOffset, 6), 4,
         R::InvalidFormat, 8, 3, Transform::TurnTiles},
    };
    std::vector<HeaderRefusal> table;
    for (const Row& row : rows) {
        Bytes file = Base(row.bits);
        row.damage(file);
        table.push_back({std::string(row.name) + ".bmp", file,
                         Job{row.transform, row.tileWidth, row.tileHeight}, row.refusal});
    }
    return table;
}

std::string RefusalLine(Refusal refusal, const Job& job) {
    switch (refusal) {
        case Refusal::Accepted:
            break;
        case Refusal::InvalidFormat:
            return InvalidFormatLine();
        case Refusal::Compressed:
            return CompressedLine();
        case Refusal::NotFourOrEightBit:
            return NotFourOrEightBitLine();
        case Refusal::NotWholeTiles:
            return NotWholeTilesLine(job.tileWidth);
        case Refusal::NotWholeTileRows:
            return NotWholeTileRowsLine(job.tileHeight);
    }
    return "?";
}

std::vector<HeaderRefusal> ShortFiles() {
    struct Cut {
        std::uint32_t size;
        Refusal refusal;
    };
    std::vector<HeaderRefusal> files;
    for (const Cut& cut : {Cut{1, Refusal::InvalidFormat}, Cut{2, Refusal::InvalidFormat},
                           Cut{6, Refusal::NotFourOrEightBit}, Cut{13, Refusal::NotFourOrEightBit},
                           Cut{14, Refusal::NotFourOrEightBit}, Cut{26, Refusal::NotFourOrEightBit},
                           Cut{27, Refusal::NotFourOrEightBit}, Cut{29, Refusal::InvalidFormat},
                           // Everything but the last header byte, and the
                           // headers alone: the row they describe is not there.
                           Cut{53, Refusal::InvalidFormat}, Cut{54, Refusal::InvalidFormat}}) {
        Bytes file = Base(8);
        PutLe32(file, bitmap::kFileSizeOffset, cut.size);
        PutLe32(file, bitmap::kPixelOffsetOffset, 54);
        file.resize(cut.size);
        files.push_back({(cut.size < 10 ? "0" : "") + std::to_string(cut.size) + ".bmp", file,
                         MirrorTilesJob(8), cut.refusal});
    }
    return files;
}
