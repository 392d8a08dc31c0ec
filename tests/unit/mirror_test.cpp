// Every routine that mirrors tile rows must give, bit for bit, what the plain
// exchange of byte pairs gives: for every run length, both bit depths, spans
// of any number of runs, and whatever the alignment of the span.
//
// KESTROVA_TEST_SEED sets the seed of the random spans (default 20261212).
#include "tile/mirror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/bitmap_builder.h"
#include "support/mirror_reference.h"
#include "tile/mirror_words.h"
#include "tile/mirror_x86.h"

namespace {

unsigned Seed() {
    const char* text = std::getenv("KESTROVA_TEST_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261212u;
}

// The routines to compare, each under a name for the failure messages.
struct Routine {
    std::string name;
    std::function<void(unsigned char*, std::size_t)> mirror;
};

std::vector<Routine> RoutinesFor(std::uint32_t runBytes, bool fourBit) {
    std::vector<Routine> routines;
    routines.push_back({"MirrorRuns", [=](unsigned char* span, std::size_t length) {
                            MirrorRuns(span, static_cast<std::uint32_t>(length), runBytes, fourBit);
                        }});
    routines.push_back({"any length", [=](unsigned char* span, std::size_t length) {
                            MirrorRunsAnyLength(span, length, runBytes, fourBit);
                        }});
    if (MirrorKernel words = WordKernel(runBytes, fourBit)) {
        routines.push_back({"words", words});
    }
    // Every level of vector instructions this processor can run.
    for (const auto& [level, name] : {std::pair{VectorLevel::Ssse3, "SSSE3"},
                                      std::pair{VectorLevel::Avx2, "AVX2"}}) {
        if (level > ProcessorVectorLevel()) {
            continue;
        }
        if (MirrorKernel vector = VectorKernel(level, runBytes, fourBit)) {
            routines.push_back({name, vector});
        }
        if (runBytes < 16) {
            routines.push_back({std::string(name) + " short runs",
                                [=](unsigned char* span, std::size_t length) {
                                    ASSERT_TRUE(MirrorShortRuns(level, span, length, runBytes, fourBit));
                                }});
        }
    }
    return routines;
}

// The run lengths that tiles give: even tile widths from 2 to 300 pixels.
std::vector<std::uint32_t> RunLengths(bool fourBit) {
    std::vector<std::uint32_t> lengths;
    for (std::uint32_t width = 2; width <= 300; width += 2) {
        lengths.push_back(fourBit ? width / 2 : width);
    }
    return lengths;
}

TEST(MirrorRoutines, MatchThePlainExchangeOfBytePairsOnRandomSpans) {
    // Which vector routines were compared depends on the processor (or the
    // emulator): the report says.
    const char* const levelNames[] = {"none", "SSSE3", "AVX2"};
    RecordProperty("vector_level", levelNames[static_cast<int>(ProcessorVectorLevel())]);
    const unsigned seed = Seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const bool fourBit : {false, true}) {
        for (const std::uint32_t runBytes : RunLengths(fourBit)) {
            for (const Routine& routine : RoutinesFor(runBytes, fourBit)) {
                // Run counts around the vector widths, so every tail is taken,
                // at offsets that leave the span unaligned.
                for (const std::size_t runs : {0, 1, 2, 3, 5, 7, 8, 9, 17, 33, 64, 71}) {
                    const std::size_t offset = static_cast<std::size_t>(random() % 40);
                    const std::size_t length = runs * runBytes;
                    Bytes buffer(offset + length + 40);
                    for (unsigned char& b : buffer) {
                        b = static_cast<unsigned char>(byte(random));
                    }
                    Bytes expected = buffer;
                    MirrorByBytePairs(expected, offset, length, runBytes, fourBit);
                    routine.mirror(buffer.data() + offset, length);
                    ASSERT_EQ(buffer, expected)
                        << routine.name << ", " << (fourBit ? 4 : 8) << "-bit, runs of " << runBytes
                        << " bytes, " << runs << " runs at offset " << offset << ", seed " << seed;
                }
            }
        }
    }
}

TEST(MirrorRoutines, TwiceGiveBackTheOriginal) {
    std::mt19937 random(Seed());
    for (const bool fourBit : {false, true}) {
        for (const std::uint32_t runBytes : {1u, 3u, 4u, 8u, 16u, 24u, 32u, 64u, 100u}) {
            for (const Routine& routine : RoutinesFor(runBytes, fourBit)) {
                Bytes span(runBytes * 50);
                for (unsigned char& b : span) {
                    b = static_cast<unsigned char>(random());
                }
                const Bytes original = span;
                routine.mirror(span.data(), span.size());
                if (runBytes > 1 || fourBit) {
                    EXPECT_NE(span, original) << routine.name << " " << runBytes;
                }
                routine.mirror(span.data(), span.size());
                EXPECT_EQ(span, original) << routine.name << " " << runBytes;
            }
        }
    }
}

// Stored rows with padding after their pixel bytes: each row's runs are
// mirrored and the padding between rows is never written.
TEST(MirrorRows, MirrorsEachRowAndLeavesItsPadding) {
    std::mt19937 random(Seed());
    for (const bool fourBit : {false, true}) {
        for (const std::uint32_t runBytes : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 24u, 32u, 64u}) {
            for (const std::uint32_t runsInRow : {1u, 2u, 3u, 7u}) {
                for (const std::uint32_t padding : {0u, 1u, 2u, 3u}) {
                    const std::uint32_t rowBytes = runBytes * runsInRow;
                    const std::uint32_t stride = rowBytes + padding;
                    const std::uint32_t rows = 5;
                    Bytes buffer(stride * rows);
                    for (unsigned char& b : buffer) {
                        b = static_cast<unsigned char>(random());
                    }
                    Bytes expected = buffer;
                    MirrorRowsByBytePairs(expected, 0, rows, stride, rowBytes, runBytes, fourBit);
                    MirrorRows(buffer.data(), PixelRows{0, stride, rowBytes, rows, runBytes, fourBit});
                    ASSERT_EQ(buffer, expected)
                        << (fourBit ? 4 : 8) << "-bit, runs of " << runBytes << ", rows of "
                        << rowBytes << " bytes and " << padding << " of padding";
                }
            }
        }
    }
}

// The fast paths the tool promises exist on every processor.
TEST(MirrorRoutines, TheCommonTileRowsHaveWordPaths) {
    for (const std::uint32_t runBytes : {2u, 4u, 8u, 16u, 32u, 64u}) {
        EXPECT_NE(WordKernel(runBytes, false), nullptr) << runBytes;
        EXPECT_NE(WordKernel(runBytes, true), nullptr) << runBytes;
    }
}

}  // namespace
