#!/usr/bin/env bash
# Cross-builds the Windows executables with mingw-w64:
#   build-windows/i686/kestrova.exe     PE32, the 32-bit console program
#   build-windows/x86_64/kestrova.exe   PE32+, for 64-bit Windows
# Each needs nothing but Windows itself: no C run-time, only KERNEL32.
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cross_build.sh
bash scripts/install-missing.sh --windows
for arch in i686 x86_64; do
    cross_build "build-windows/$arch" "cmake/mingw-w64-$arch.cmake" "$@"
done
ls -l build-windows/*/kestrova.exe
