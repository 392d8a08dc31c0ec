#!/usr/bin/env bash
# Cross-builds the Linux tool and its unit tests for other processors:
#   build-linux/i686/      32-bit x86 (large files, 64-bit times)
#   build-linux/aarch64/   64-bit ARM
# with Debian's cross compilers (installed with apt-get when missing and run
# as root); the programs run here under qemu-user. Extra arguments go to
# CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh --cross
jobs=$(nproc 2>/dev/null || echo 2)
for arch in i686 aarch64; do
    # The toolchain is chosen once, when the build directory is first made.
    toolchain=()
    [ -f "build-linux/$arch/CMakeCache.txt" ] || toolchain=(--toolchain "cmake/linux-$arch.cmake")
    cmake -S . -B "build-linux/$arch" "${toolchain[@]}" -DKESTROVA_BUILD_BENCHMARKS=OFF "$@"
    cmake --build "build-linux/$arch" -j"$jobs"
done
file build-linux/*/kestrova
