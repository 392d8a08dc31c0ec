#!/usr/bin/env bash
# Builds kestrova and mirrors the 16-pixel tiles of copies of the sample
# sheets in a scratch directory; the examples themselves stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh
cmake -B build
cmake --build build --target kestrova -j"$(nproc 2>/dev/null || echo 2)"
scratch=$(mktemp -d /tmp/kestrova-try-XXXXXX)
cp examples/*.bmp "$scratch"/
build/kestrova "$scratch/*.bmp" 16
echo "The mirrored copies are in $scratch"
