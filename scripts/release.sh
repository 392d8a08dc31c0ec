#!/usr/bin/env bash
# Builds what a user installs, from fresh build directories (build-release/),
# into dist/:
#   kestrova_VERSION_amd64.deb               Debian package (CPack)
#   kestrova-VERSION-linux-ARCH.tar.gz       a static binary, its manual page,
#                                            the user's README, the changelog
#                                            and the sample sheets, for
#                                            x86_64, i686, aarch64
#   kestrova-VERSION-windows-ARCH.zip        the .exe, a README.txt, the
#                                            changelog.txt and the sample
#                                            sheets, for x86_64 and i686
#   SHA256SUMS
# The version is the project's (CMakeLists.txt). Installs what is missing with
# apt-get when run as root. scripts/check_release.sh checks what it made.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh --windows --cross --package
source scripts/version.sh
version=$(project_version)
jobs=$(nproc 2>/dev/null || echo 2)
# The archives carry the time of the last commit, so that the same tree
# gives the same bytes.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

rm -rf build-release dist
mkdir -p dist build-release

release_build() {
    local dir=$1
    shift
    cmake -S . -B "build-release/$dir" -DCMAKE_BUILD_TYPE=Release -DKESTROVA_WARNINGS_AS_ERRORS=ON \
        -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCHMARKS=OFF "$@"
    cmake --build "build-release/$dir" -j"$jobs"
}

# A directory packed with fixed owners, order and times.
pack_tar() {
    local stage=$1 archive=$2
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -C "$(dirname "$stage")" -cf - "$(basename "$stage")" | gzip -9 -n >"$archive"
}

echo "== Debian package =="
release_build deb
cpack --config build-release/deb/CPackConfig.cmake -B build-release/deb/package
cp build-release/deb/package/kestrova_"$version"_amd64.deb dist/

echo "== static Linux binaries =="
for arch in x86_64 i686 aarch64; do
    toolchain=()
    strip=strip
    if [ "$arch" != x86_64 ]; then
        toolchain=(--toolchain "cmake/linux-$arch.cmake")
        strip=$arch-linux-gnu-strip
    fi
    release_build "linux-$arch" "${toolchain[@]}" -DKESTROVA_STATIC=ON
    stage=build-release/stage/kestrova-$version-linux-$arch
    mkdir -p "$stage"
    "$strip" -o "$stage/kestrova" "build-release/linux-$arch/kestrova"
    cp "build-release/linux-$arch/kestrova.1" "build-release/linux-$arch/kestrova-sheet.1" "$stage/"
    cp LICENSE packaging/README.md packaging/changelog tools/kestrova-sheet "$stage/"
    cp -r examples "$stage/"
    pack_tar "$stage" "dist/kestrova-$version-linux-$arch.tar.gz"
done

echo "== Windows zips =="
for arch in x86_64 i686; do
    release_build "windows-$arch" --toolchain "cmake/mingw-w64-$arch.cmake"
    python3 - "build-release/windows-$arch/kestrova.exe" "build-release/windows-$arch/README.txt" \
        "dist/kestrova-$version-windows-$arch.zip" "$SOURCE_DATE_EPOCH" packaging/changelog \
        tools/kestrova-sheet LICENSE examples/*.bmp <<'PYTHON'
import os, sys, time, zipfile
exe, readme, archive, epoch, changelog, script, licence = sys.argv[1:8]
stamp = time.gmtime(max(int(epoch), 315532800))[:6]  # zip times start in 1980
def windows_text(path):
    return open(path, encoding="utf-8").read().replace("\n", "\r\n").encode("utf-8")
files = [("kestrova.exe", open(exe, "rb").read()), ("README.txt", windows_text(readme)),
         ("changelog.txt", windows_text(changelog)),
         ("kestrova-sheet.py", windows_text(script)), ("LICENSE.txt", windows_text(licence))]
files += [("examples/" + os.path.basename(p), open(p, "rb").read()) for p in sorted(sys.argv[8:])]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
    for name, data in files:
        entry = zipfile.ZipInfo(name, stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        out.writestr(entry, data)
PYTHON
done

(cd dist && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
ls -l dist
