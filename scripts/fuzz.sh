#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for a bounded time.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#   bash scripts/fuzz.sh --build        builds them, runs none
#
# SECONDS per target, 60 unless given; TARGET is flip_tiles, command_line or
# parse_decimal, all three unless named. Each target runs on its working
# corpus in build-fuzz/corpus/<target> (all at once, each for SECONDS),
# which starts from the seeds in
# fuzz/corpus/<target> and keeps what earlier runs found. An input that
# breaks a target is left in build-fuzz/artifacts/<target>/, and the script
# fails. Installs clang-14 and libclang-rt-14-dev when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
if [ "${1:-}" = --build ]; then
    build_only=true
    shift
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(flip_tiles command_line parse_decimal)

bash scripts/install-missing.sh --fuzz
CXX=clang++-14 cmake -S . -B build-fuzz -DKESTROVA_BUILD_FUZZERS=ON -DKESTROVA_BUILD_TESTS=OFF \
    -DKESTROVA_BUILD_BENCHMARKS=OFF -DKESTROVA_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target kestrova_fuzzers -j"$(nproc 2>/dev/null || echo 2)"
! $build_only || exit 0

# The targets run at once, each on its own corpus for the same time: the
# run takes SECONDS however many there are. Their output comes after, one
# target at a time.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    artifacts=build-fuzz/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
    # Room for a header, a palette and pixel spans of several wide tiles.
    [ "$target" = flip_tiles ] && options+=(-max_len=8192)
    "build-fuzz/fuzz/kestrova_${target}_fuzzer" "${options[@]}" "$corpus" "fuzz/corpus/$target" \
        >"$logs/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    result=0
    wait "${pids[$i]}" || result=$?
    echo "== fuzzing $target for ${seconds}s"
    cat "$logs/$target.log"
    if [ "$result" != 0 ]; then
        echo "== $target failed (status $result); what broke it is in build-fuzz/artifacts/$target/" >&2
        status=1
    fi
done
exit $status
