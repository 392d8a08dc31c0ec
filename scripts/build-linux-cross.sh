#!/usr/bin/env bash
# Cross-builds the Linux tool and its unit tests for other processors:
#   build-linux/i686/      32-bit x86 (large files, 64-bit times)
#   build-linux/aarch64/   64-bit ARM
# with Debian's cross compilers (installed with apt-get when missing and run
# as root); the programs run here under qemu-user. Extra arguments go to
# CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cross_build.sh
bash scripts/install-missing.sh --cross
for arch in i686 aarch64; do
    cross_build "build-linux/$arch" "cmake/linux-$arch.cmake" -DKESTROVA_BUILD_BENCHMARKS=OFF "$@"
done
file build-linux/*/kestrova
