#!/usr/bin/env bash
# Builds the tool and runs every test: on Linux as it ships and under the
# address and undefined-behaviour sanitizers; and for Windows, the i686 and
# x86-64 executables, whose headers and imports are checked and the x86-64
# one of which runs the end-to-end suite under wine. Then each fuzz target
# runs for 60 seconds (scripts/fuzz.sh). The benchmarks are built, not run.
# Installs what is missing (cmake, make, g++, GoogleTest, Google Benchmark,
# mingw-w64, wine, clang 14) with apt-get when run as root. Any part that
# cannot run is a failure, never a skip.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh --tests --windows --wine --fuzz
export WINEDEBUG=-all

jobs=$(nproc 2>/dev/null || echo 2)
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DKESTROVA_WARNINGS_AS_ERRORS=ON -DKESTROVA_BUILD_TESTS=ON "$@"
    cmake --build "$dir" -j"$jobs"
}

bash scripts/build-windows.sh -DKESTROVA_WARNINGS_AS_ERRORS=ON

configure_and_build build \
    -DKESTROVA_WINDOWS_BUILD_X86_64="$PWD/build-windows/x86_64" \
    -DKESTROVA_WINDOWS_BUILD_I686="$PWD/build-windows/i686"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" -LE windows
# The Windows suite on its own, so that it fails when it has nothing to run.
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" -L windows

configure_and_build build-sanitize -DKESTROVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

bash scripts/fuzz.sh 60
