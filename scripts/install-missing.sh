#!/usr/bin/env bash
# Installs, with apt-get, what building kestrova needs and this machine lacks.
#   (always)    cmake, make and g++
#   --tests     GoogleTest, Google Benchmark so that the benchmarks build too,
#               FUSE 3 (its library and fusermount3) for the tests' failing
#               file system, btrfs-progs for the quota the tests set, and
#               ntfs-3g for a file system that keeps holes but shows none, and
#               strace, which holds the tool at exact moments
#   --bench     Google Benchmark, and Pillow and numpy for the benchmark's peers
#   --papers    ImageMagick, Pillow, libvips and GIMP, whose recipes for saving
#               sheets the papers give and the tests run
#   --windows   the mingw-w64 cross compilers for i686 and x86-64
#   --fuzz      clang 14 with libFuzzer, for the fuzz targets
#   --wine      wine with its 64-bit loader, to run the x86-64 .exe (only the
#               64-bit one: the i386 architecture is never added), and the
#               locale sources for the code pages it is tested under
#   --wine32    what tests/windows/wine32_make.sh needs to make the 32-bit wine runner:
#               debootstrap, and file to check the emulator it unpacks
#   --package   what building and checking the release needs: dpkg-dev (for
#               the package's dependencies), file, man-db and lintian
#   --cross     the i686 and aarch64 Linux cross compilers, qemu-user to run
#               what they build, and GoogleTest's sources to build it for them
# Run as root it installs them; otherwise it names them and fails.
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
for option in "$@"; do
    case $option in
        --tests)
            [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
            [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
            [ -f /usr/include/fuse3/fuse.h ] || missing+=(libfuse3-dev)
            command -v fusermount3 >/dev/null 2>&1 || missing+=(fuse3)
            command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
            command -v mkfs.btrfs >/dev/null 2>&1 || missing+=(btrfs-progs)
            command -v mkntfs >/dev/null 2>&1 || missing+=(ntfs-3g)
            command -v strace >/dev/null 2>&1 || missing+=(strace)
            ;;
        --bench)
            [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
            /usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
            /usr/bin/python3 -c 'import numpy' 2>/dev/null || missing+=(python3-numpy)
            ;;
        --papers)
            [ -x /usr/bin/convert ] || missing+=(imagemagick)
            /usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
            command -v vips >/dev/null 2>&1 || missing+=(libvips-tools)
            command -v gimp-console >/dev/null 2>&1 || missing+=(gimp)
            ;;
        --windows)
            command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686)
            command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
            ;;
        --fuzz)
            command -v clang++-14 >/dev/null 2>&1 || missing+=(clang-14)
            compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
                missing+=(libclang-rt-14-dev)
            ;;
        --wine32)
            command -v debootstrap >/dev/null 2>&1 || missing+=(debootstrap)
            command -v file >/dev/null 2>&1 || missing+=(file)
            command -v setpriv >/dev/null 2>&1 || missing+=(util-linux)
            ;;
        --package)
            command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
            command -v file >/dev/null 2>&1 || missing+=(file)
            command -v man >/dev/null 2>&1 || missing+=(man-db)
            command -v lintian >/dev/null 2>&1 || missing+=(lintian)
            ;;
        --cross)
            command -v i686-linux-gnu-g++ >/dev/null 2>&1 || missing+=(g++-i686-linux-gnu)
            command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || missing+=(g++-aarch64-linux-gnu)
            command -v qemu-i386 >/dev/null 2>&1 && command -v qemu-aarch64 >/dev/null 2>&1 ||
                missing+=(qemu-user)
            [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(libgtest-dev)
            ;;
        --wine)
            command -v wine >/dev/null 2>&1 || missing+=(wine)
            [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
            # The sources localedef makes the name tests' locales from.
            [ -f /usr/share/i18n/locales/ja_JP ] || missing+=(locales)
            ;;
        *)
            echo "unknown option: $option" >&2
            exit 2
            ;;
    esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
