#include "support/bitmap_builder.h"
#include "tile/bitmap_layout.h"

namespace {

constexpr int kHeaders = static_cast<int>(bitmap::kPlainHeadersBytes);

int PaletteBytes(int bits) {
    // 16 entries at 4 bits, 256 at 8.
    return static_cast<int>(bitmap::kPaletteEntryBytes) * (1 << bits);
}

std::int32_t Signed32(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// Offset of the byte that holds pixel (x, y), y from the top.
std::size_t PixelByte(const Bytes& file, int x, int y, int* bits) {
    *bits = file[bitmap::kBitCountOffset];
    const int width = Signed32(GetLe32(file, bitmap::kWidthOffset));
    const int height = Signed32(GetLe32(file, bitmap::kHeightOffset));
    const int rows = height < 0 ? -height : height;
    // A positive height means the bottom row is stored first: of 3 rows, y = 0 is stored row 2.
    // With a negative height the stored order is already top to bottom.
    const int storedRow = height < 0 ? y : rows - 1 - y;
    const std::size_t start = GetLe32(file, bitmap::kPixelOffsetOffset);
    // At 4 bits two pixels share a byte: x = 5 gives 5 * 4 / 8 = 2, the same byte as x = 4.
    return start + static_cast<std::size_t>(storedRow) * RowStride(*bits, width) +
           static_cast<std::size_t>(x) * *bits / 8;
}

void SetPixel(Bytes& file, int x, int y, int value) {
    int bits = 0;
    const std::size_t at = PixelByte(file, x, y, &bits);
    if (bits == 8) {
        file[at] = static_cast<std::uint8_t>(value);
    } else if (x % 2 == 0) {
        // An even x is the high half of the byte; the low half belongs to the pixel on its right
        // and must survive.
        file[at] = static_cast<std::uint8_t>((file[at] & 0x0F) | (value << 4));
    } else {
        file[at] = static_cast<std::uint8_t>((file[at] & 0xF0) | (value & 0x0F));
    }
}

}  // namespace

int RowStride(int bits, int width) {
    // Rounds the row up to whole 32-bit words. At 4 bits, 9 pixels are 36 bits: (36 + 31) / 32 = 2
    // words, so 8 bytes.
    return (width * bits + 31) / 32 * 4;
}

void PutLe16(Bytes& file, std::size_t offset, std::uint16_t value) {
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& file, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t GetLe32(const Bytes& file, std::size_t offset) {
    std::uint32_t value = 0;
    // Starts from the highest byte, so each shift makes room for the next lower one.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | file[offset + i];
    }
    return value;
}

namespace {

// The 40-byte headers, gapBytes zero bytes after them (the rest of a longer
// information header, and a palette), then the row of pixelBytes.
Bytes HeadersThenRow(int bits, int gapBytes, int pixelBytes) {
    Bytes file(static_cast<std::size_t>(kHeaders + gapBytes + pixelBytes), 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLe32(file, bitmap::kFileSizeOffset, static_cast<std::uint32_t>(file.size()));
    PutLe32(file, bitmap::kPixelOffsetOffset, static_cast<std::uint32_t>(kHeaders + gapBytes));
    PutLe32(file, bitmap::kInfoSizeOffset, bitmap::kInfoHeaderBytes);
    // The whole pixel area counts as one row: 12 bytes at 4 bits make 24 pixels. Callers that want
    // several rows replace width and height afterwards.
    PutLe32(file, bitmap::kWidthOffset, static_cast<std::uint32_t>(pixelBytes * 8 / bits));
    PutLe32(file, bitmap::kHeightOffset, 1);
    PutLe16(file, bitmap::kPlanesOffset, 1);
    PutLe16(file, bitmap::kBitCountOffset, static_cast<std::uint16_t>(bits));
    return file;
}

}  // namespace

Bytes MakeRawBitmap(int bits, int pixelBytes, int paletteEntries) {
    if (paletteEntries == kFullPalette) {
        // Above 8 bits the default means no palette, so the pixels follow the headers directly.
        paletteEntries = bits <= 8 ? 1 << bits : 0;
    }
    return HeadersThenRow(bits, paletteEntries * static_cast<int>(bitmap::kPaletteEntryBytes),
                          pixelBytes);
}

Bytes MakeHeadersOfLargeBitmap(std::uint64_t fileSize, std::uint32_t pixelStart,
                               std::uint32_t width) {
    Bytes headers = HeadersThenRow(8, 0, 0);
    // pixelStart must be no less than the length of the headers, or this would cut off fields that
    // are written next.
    headers.resize(pixelStart, 0);
    // The cast keeps the low 32 bits: a size of 4294967396 is stored as 100.
    PutLe32(headers, bitmap::kFileSizeOffset, static_cast<std::uint32_t>(fileSize));
    PutLe32(headers, bitmap::kPixelOffsetOffset, pixelStart);
    PutLe32(headers, bitmap::kWidthOffset, width);
    // Divided in 64 bits and narrowed only then, so a size above 4 GiB still gives the right row
    // count. Bytes too few for a whole row are dropped; width must not be zero.
    PutLe32(headers, bitmap::kHeightOffset, static_cast<std::uint32_t>((fileSize - pixelStart) / width));
    return headers;
}

Bytes MakeSheet(const SheetShape& shape, const std::function<int(int x, int y)>& pixel) {
    const int stride = RowStride(shape.bits, shape.width);
    // A longer information header pushes the palette and the rows along.
    const int headerGrowth = shape.infoSize - 40;
    const int pixelStart = kHeaders + headerGrowth + PaletteBytes(shape.bits);
    Bytes file = HeadersThenRow(shape.bits, headerGrowth + PaletteBytes(shape.bits),
                                stride * shape.height + shape.bytesAfterRows);
    PutLe32(file, bitmap::kInfoSizeOffset, static_cast<std::uint32_t>(shape.infoSize));
    PutLe32(file, bitmap::kWidthOffset, static_cast<std::uint32_t>(shape.width));
    PutLe32(file, bitmap::kHeightOffset, static_cast<std::uint32_t>(shape.topDown ? -shape.height : shape.height));
    PutLe32(file, bitmap::kImageSizeOffset, static_cast<std::uint32_t>(stride * shape.height));
    if (shape.infoSize >= 124 && shape.bytesAfterRows > 0) {
        // An embedded colour profile after the rows, as V5 writers store it:
        // 'MBED', then its offset from the information header and its size.
        PutLe32(file, bitmap::kV5ColorSpaceOffset, 0x4D424544);
        // The profile's offset counts from the information header, not from the start of the file,
        // hence the file header's length is taken off.
        PutLe32(file, bitmap::kV5ProfileDataOffset,
                static_cast<std::uint32_t>(pixelStart + stride * shape.height -
                                           static_cast<int>(bitmap::kFileHeaderBytes)));
        PutLe32(file, bitmap::kV5ProfileSizeOffset, static_cast<std::uint32_t>(shape.bytesAfterRows));
    }
    for (int i = 0; i < (1 << shape.bits); ++i) {
        const std::size_t entry =
            static_cast<std::size_t>(kHeaders + headerGrowth) + 4 * static_cast<std::size_t>(i);
        // The factors are odd, so no two of up to 256 entries get the same value in any of these
        // three bytes. The fourth byte stays zero.
        file[entry] = static_cast<std::uint8_t>(i * 7);
        file[entry + 1] = static_cast<std::uint8_t>(i * 13);
        file[entry + 2] = static_cast<std::uint8_t>(i * 29);
    }
    // Padding and the bytes after the rows get values of their own, none
    // zero, so that moving them shows.
    for (std::size_t at = GetLe32(file, bitmap::kPixelOffsetOffset); at < file.size(); ++at) {
        // The remainder is 0 to 254, so adding 1 gives 1 to 255.
        file[at] = static_cast<std::uint8_t>(at * 31 % 255 + 1);
    }
    // Must come after the fill above, which covers the rows too. With an odd width at 4 bits, the
    // unused low half of a row's last pixel byte keeps its fill value.
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            SetPixel(file, x, y, pixel(x, y));
        }
    }
    return file;
}

Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

Bytes MakeRandomSheet(const SheetShape& shape, std::mt19937& random) {
    const unsigned colours = 1u << shape.bits;
    return MakeSheet(shape, [&](int, int) { return static_cast<int>(random() % colours); });
}

int PixelAt(const Bytes& file, int x, int y) {
    int bits = 0;
    const std::size_t at = PixelByte(file, x, y, &bits);
    if (bits == 8) {
        return file[at];
    }
    return x % 2 == 0 ? file[at] >> 4 : file[at] & 0x0F;
}

Bytes MirrorTilesByPixel(const Bytes& file, int tileWidth) {
    // Starting from a copy keeps headers, palette, padding and trailing bytes unchanged. Pixels
    // are read from the original, so none is read after being overwritten.
    Bytes mirrored = file;
    const int width = Signed32(GetLe32(file, bitmap::kWidthOffset));
    const int height = Signed32(GetLe32(file, bitmap::kHeightOffset));
    const int rows = height < 0 ? -height : height;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // With tiles 8 wide, x = 10 lies in the tile starting at 8 and goes to 8 + (7 - 2) =
            // 13. The width must be a multiple of tileWidth, or a partial last tile would be
            // written past the row's end.
            const int tileStart = x / tileWidth * tileWidth;
            const int mirroredX = tileStart + (tileWidth - 1 - (x - tileStart));
            SetPixel(mirrored, mirroredX, y, PixelAt(file, x, y));
        }
    }
    return mirrored;
}

Bytes TransformTilesByPixel(const Bytes& file, const Job& job) {
    Bytes turned = file;
    const int width = Signed32(GetLe32(file, bitmap::kWidthOffset));
    const int height = Signed32(GetLe32(file, bitmap::kHeightOffset));
    const int rows = height < 0 ? -height : height;
    const int tileWidth = job.tileWidth;
    const int tileHeight = job.tileHeight;
    const bool mirror = job.transform != Transform::FlipTiles;
    const bool flip = job.transform != Transform::MirrorTiles;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const int left = x / tileWidth * tileWidth;
            const int toX = mirror ? left + (tileWidth - 1 - (x - left)) : x;
            // Tiles stand from the image's top row, y counting from there.
            const int top = flip ? y / tileHeight * tileHeight : 0;
            const int toY = flip ? top + (tileHeight - 1 - (y - top)) : y;
            SetPixel(turned, toX, toY, PixelAt(file, x, y));
        }
    }
    return turned;
}
