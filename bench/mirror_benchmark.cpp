// In-memory speed of the mirroring, over a 64 MiB span of random pixels that
// starts where an 8-bit sheet's pixels start (after 1078 bytes of headers and
// palette), for each tile width with a fast path and one without, 8- and
// 4-bit. Beside each: the plain exchange of byte pairs on the same span, and
// the reference pass, inverting every byte once. Then every transform the
// engine plans (the mirror, the flip, the half turn) of 16x16 tiles over the
// same span as the rows of a sheet 1,024 bytes wide, as the engine carries a
// plan out in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tile/mirror.h"

namespace {

constexpr std::size_t kSpanBytes = 64u << 20;
constexpr std::size_t kPixelOffset = 1078;

unsigned char* Span() {
    static std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(kPixelOffset + kSpanBytes);
        std::mt19937_64 random(42);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        return bytes;
    }();
    return buffer.data() + kPixelOffset;
}

// The run length in bytes for a tile width, and the span cut to whole runs.
std::uint32_t RunBytes(const benchmark::State& state) {
    const auto width = static_cast<std::uint32_t>(state.range(0));
    return state.range(1) == 4 ? width / 2 : width;
}

std::size_t WholeRuns(std::uint32_t runBytes) {
    return kSpanBytes / runBytes * runBytes;
}

// One byte pair at a time, as the tool did before its fast paths.
void PlainBytePairs(unsigned char* span, std::size_t length, std::size_t runBytes, bool fourBit) {
    for (unsigned char* run = span; run != span + length; run += runBytes) {
        unsigned char* left = run;
        unsigned char* right = run + runBytes - 1;
        for (; left < right; ++left, --right) {
            const unsigned char kept = *left;
            *left = fourBit ? static_cast<unsigned char>((*right << 4) | (*right >> 4)) : *right;
            *right = fourBit ? static_cast<unsigned char>((kept << 4) | (kept >> 4)) : kept;
        }
        if (fourBit && left == right) {
            *left = static_cast<unsigned char>((*left << 4) | (*left >> 4));
        }
    }
}

void Tool(benchmark::State& state) {
    const std::uint32_t runBytes = RunBytes(state);
    const std::size_t length = WholeRuns(runBytes);
    unsigned char* span = Span();
    for (auto _ : state) {
        MirrorRuns(span, static_cast<std::uint32_t>(length), runBytes, state.range(1) == 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BytePairs(benchmark::State& state) {
    const std::uint32_t runBytes = RunBytes(state);
    const std::size_t length = WholeRuns(runBytes);
    unsigned char* span = Span();
    for (auto _ : state) {
        PlainBytePairs(span, length, runBytes, state.range(1) == 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// The least a pass that changes every byte in place can cost.
void Invert(benchmark::State& state) {
    unsigned char* span = Span();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSpanBytes; ++i) {
            span[i] = static_cast<unsigned char>(~span[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSpanBytes));
}

// The span as the rows of a sheet 1,024 bytes wide, for the job of tiles
// of 16 x 16 pixels with that transform.
PixelRows PlanFor(Transform transform, bool fourBit) {
    constexpr std::uint32_t kRowBytes = 1024;
    PixelRows rows{0, kRowBytes, kRowBytes, static_cast<std::uint32_t>(kSpanBytes / kRowBytes),
                   fourBit ? 8u : 16u, fourBit};
    rows.flipRows = transform == Transform::MirrorTiles ? 0 : 16;
    rows.mirrorRuns = transform != Transform::FlipTiles;
    return rows;
}

void TransformOf(benchmark::State& state) {
    const auto transform = static_cast<Transform>(state.range(0));
    const PixelRows rows = PlanFor(transform, state.range(1) == 4);
    unsigned char* span = Span();
    // What is timed is the transform asked for: it changes the span, and
    // done twice gives it back.
    const std::vector<unsigned char> before(span, span + kSpanBytes);
    TransformRows(span, rows);
    const bool changed = !std::equal(before.begin(), before.end(), span);
    TransformRows(span, rows);
    if (!changed || !std::equal(before.begin(), before.end(), span)) {
        state.SkipWithError("the transform does not turn the span, or not back");
        return;
    }
    for (auto _ : state) {
        TransformRows(span, rows);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSpanBytes));
}

void Transforms(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"transform", "bits"});
    for (const int bits : {8, 4}) {
        for (const Transform transform :
             {Transform::MirrorTiles, Transform::FlipTiles, Transform::TurnTiles}) {
            benchmark->Args({static_cast<int>(transform), bits});
        }
    }
    benchmark->Unit(benchmark::kMillisecond);
}

// {tile width, bits}: the fast paths, then a width without one (8-bit 24;
// 4-bit 6, an odd run with a middle byte, and 24).
void Widths(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"width", "bits"});
    for (const int width : {4, 8, 16, 32, 64, 24}) {
        benchmark->Args({width, 8});
    }
    for (const int width : {8, 16, 32, 64, 6, 24}) {
        benchmark->Args({width, 4});
    }
    benchmark->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(Invert)->Unit(benchmark::kMillisecond);
BENCHMARK(Tool)->Apply(Widths);
BENCHMARK(BytePairs)->Apply(Widths);
BENCHMARK(TransformOf)->Apply(Transforms);

BENCHMARK_MAIN();
