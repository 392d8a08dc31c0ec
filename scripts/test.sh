#!/usr/bin/env bash
# Builds the tool and runs every test: once as it ships, once under the
# address and undefined-behaviour sanitizers. Installs what is missing
# (cmake, make, g++, GoogleTest) with apt-get when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh --tests

jobs=$(nproc 2>/dev/null || echo 2)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DKESTROVA_WARNINGS_AS_ERRORS=ON -DKESTROVA_BUILD_TESTS=ON "$@"
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

run_suite build
run_suite build-sanitize -DKESTROVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
