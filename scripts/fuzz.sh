#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for a bounded time.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target, 60 unless given; TARGET is flip_tiles, command_line or
# parse_decimal, all three unless named. Each target runs on its working
# corpus in build-fuzz/corpus/<target>, which starts from the seeds in
# fuzz/corpus/<target> and keeps what earlier runs found. An input that
# breaks a target is left in build-fuzz/artifacts/<target>/, and the script
# fails. Installs clang-14 and libclang-rt-14-dev when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(flip_tiles command_line parse_decimal)

bash scripts/install-missing.sh --fuzz
CXX=clang++-14 cmake -S . -B build-fuzz -DKESTROVA_BUILD_FUZZERS=ON -DKESTROVA_BUILD_TESTS=OFF \
    -DKESTROVA_BUILD_BENCHMARKS=OFF -DKESTROVA_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target kestrova_fuzzers -j"$(nproc 2>/dev/null || echo 2)"

for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    artifacts=build-fuzz/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
    # Room for a header, a palette and pixel spans of several wide tiles.
    [ "$target" = flip_tiles ] && options+=(-max_len=8192)
    echo "== fuzzing $target for ${seconds}s"
    "build-fuzz/fuzz/kestrova_${target}_fuzzer" "${options[@]}" "$corpus" "fuzz/corpus/$target"
done
