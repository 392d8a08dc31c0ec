#!/usr/bin/env bash
# Builds the tool and runs every test:
#   - on Linux as it ships, and under the address and undefined-behaviour
#     sanitizers;
#   - for Windows, the i686 and x86-64 executables, whose headers and imports
#     are checked and which run the end-to-end suite under wine: the i686
#     one under a 32-bit wine in an i386 chroot (tests/windows/wine32_*.sh);
#   - for i686 and aarch64 Linux, cross-built, their unit tests and the
#     end-to-end suite against their tool, under qemu-user;
#   - the release (scripts/release.sh into dist/), checked as a user meets it
#     (scripts/check_release.sh: the .deb installed and removed again, the
#     static binaries run with an empty environment, the zips opened);
#   - each fuzz target for 60 seconds (scripts/fuzz.sh);
#   - the papers' recipes for saving sheets, with ImageMagick, Pillow,
#     libvips and GIMP (tests/papers/recipes_test.py, in the Linux build's
#     tests).
# Stages that do not wait on each other run side by side (the runner's
# making beside the builds, builds beside the suites that leave a core
# idle); the suites themselves run one after another. The log ends with a
# table of the stages' start, end and wall times (scripts/stages.sh), also
# written to test-stages.txt. The benchmarks are built, not run. Installs what is missing (cmake, make,
# g++, GoogleTest, Google Benchmark, mingw-w64, wine, the cross compilers,
# qemu-user, clang 14) with apt-get when run as root. Any part that cannot
# run is a failure, never a skip.
#
#   scripts/test.sh --quick   the Linux build's unit and end-to-end tests
#                             only (build/), for everyday work, and the
#                             x86-64 .exe linked (no C function it lacks);
#                             not the papers' recipes
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case ${1:-} in
    --quick) quick=true ;;
    "") ;;
    *)
        echo "usage: scripts/test.sh [--quick]" >&2
        exit 2
        ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DKESTROVA_WARNINGS_AS_ERRORS=ON -DKESTROVA_BUILD_TESTS=ON "$@"
    cmake --build "$dir" -j"$jobs"
}
# Runs one suite (named for tests/allowed_skips.txt) from a build directory.
# Fails when the selection has no tests (a suite that is not there has not
# passed), and on a skipped test that tests/allowed_skips.txt does not name
# for this suite: a test that did not run has not passed either.
run_tests() {
    local suite=$1 dir=$2
    shift 2
    local log status=0 name
    log=$(mktemp)
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" "$@" | tee "$log" ||
        status=1
    local skipped unexpected=()
    skipped=$(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) .*\*\*\*Skipped.*$/\1/p' "$log")
    rm -f "$log"
    for name in $skipped; do
        if ! allowed_skip "$suite" "$name"; then
            unexpected+=("$name")
        fi
    done
    if [ ${#unexpected[@]} -gt 0 ]; then
        echo "skipped, and not among the skips tests/allowed_skips.txt allows for $suite:" >&2
        printf '  %s\n' "${unexpected[@]}" >&2
        # Without root the mounts cannot be made; the everyday loop only says so.
        if $quick && [ "$(id -u)" -ne 0 ]; then
            echo "(not a failure of the quick loop without root)" >&2
        else
            status=1
        fi
    fi
    return $status
}

allowed_skip() {
    local suite=$1 name=$2 listed pattern rest
    while read -r listed pattern rest; do
        case $listed in '' | '#'*) continue ;; esac
        if [ "$listed" = "$suite" ] && [[ $name =~ ^($pattern)$ ]]; then
            return 0
        fi
    done <tests/allowed_skips.txt
    return 1
}

if $quick; then
    bash scripts/install-missing.sh --tests --windows
    # Only what the loop runs: the benchmarks are built by the whole run.
    cmake -S . -B build -DKESTROVA_WARNINGS_AS_ERRORS=ON -DKESTROVA_BUILD_TESTS=ON
    cmake --build build -j"$jobs" --target kestrova kestrova_papers kestrova_unit_tests \
        kestrova_e2e_tests kestrova_windows_paths_test
    # The x86-64 .exe too, the tool alone: a C function the Windows build
    # has no run-time for (platform/c_functions.h) fails to link there. It
    # builds beside the tests; its failure fails the loop all the same.
    windows=build-windows/x86_64
    toolchain=()
    [ -f "$windows/CMakeCache.txt" ] || toolchain=(--toolchain cmake/mingw-w64-x86_64.cmake)
    (cmake -S . -B "$windows" "${toolchain[@]}" -DKESTROVA_WARNINGS_AS_ERRORS=ON >/dev/null &&
        cmake --build "$windows" -j1 --target kestrova) >build-windows-quick.log 2>&1 &
    exe=$!
    status=0
    # The exact-moment tests hold the tool for a second at each of sixty
    # moments: a minute the full run spends, the everyday loop does not.
    run_tests native build -LE 'windows|emulated|papers' -E '^HeldAlone\.' || status=1
    if ! wait "$exe"; then
        cat build-windows-quick.log >&2
        echo "the x86-64 .exe did not build" >&2
        status=1
    fi
    rm -f build-windows-quick.log
    exit $status
fi

source scripts/stages.sh
export WINEDEBUG=-all
# Whatever the run's result, it stays the run's: the end is best effort.
# The runner's namespace and any stage still running are ended; then the
# table of stages.
finish() {
    bash tests/windows/wine32_run.sh --stop >/dev/null 2>&1 || true
    stage_finish
}
trap finish EXIT

# What the 32-bit wine runner needs is installed first, and the runner made
# (about 4 minutes from nothing, mostly waiting on the archive and on qemu;
# then seconds) beside everything up to the suite that uses it.
stage install-runner-tools bash scripts/install-missing.sh --wine32
stage_begin runner bash tests/windows/wine32_make.sh
stage install bash scripts/install-missing.sh --tests --windows --wine --cross --package --fuzz --papers

# The cross builds beside the native one: a build directory each, and
# nothing in the native build's configuration waits for them.
cross_builds() {
    bash scripts/build-windows.sh -DKESTROVA_WARNINGS_AS_ERRORS=ON &&
        bash scripts/build-linux-cross.sh -DKESTROVA_WARNINGS_AS_ERRORS=ON
}
stage_begin cross-builds cross_builds
stage native-build configure_and_build build \
    -DKESTROVA_WINDOWS_BUILD_X86_64="$PWD/build-windows/x86_64" \
    -DKESTROVA_WINDOWS_BUILD_I686="$PWD/build-windows/i686" \
    -DKESTROVA_LINUX_BUILD_I686="$PWD/build-linux/i686" \
    -DKESTROVA_LINUX_BUILD_AARCH64="$PWD/build-linux/aarch64"
stage native-tests run_tests native build -LE 'windows|emulated'
stage_end cross-builds

# The sanitizer build beside the Windows suites, which leave a core idle
# most of the time waiting on wine; once it is done, the release's builds
# and the fuzz targets', beside the suites that follow. None shares
# anything with the suites but the processor. The sanitizer build has no
# benchmarks: the native build has shown that they compile.
stage_begin sanitize-build configure_and_build build-sanitize -DKESTROVA_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_BENCHMARKS=OFF
release_and_fuzz_builds() {
    stage_wait_for sanitize-build
    bash scripts/release.sh && bash scripts/fuzz.sh --build
}
stage_begin release-and-fuzz-builds release_and_fuzz_builds

# The Windows suites: the x86-64 .exe under wine first, then, once the runner
# is ready, the i686 one under the 32-bit wine. One suite for the skips.
stage windows-x86_64-tests run_tests windows build -L windows -LE wine32
stage_end runner
stage windows-i686-tests run_tests windows build -L wine32
for arch in i686 aarch64; do
    stage "$arch-unit-tests" run_tests "$arch-unit" "build-linux/$arch"
    stage "$arch-tests" run_tests "$arch" build -L "$arch"
done
stage_end sanitize-build
stage sanitize-tests run_tests sanitize build-sanitize

stage_end release-and-fuzz-builds
stage release-check bash scripts/check_release.sh
stage fuzz bash scripts/fuzz.sh 60
