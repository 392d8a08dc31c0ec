#!/usr/bin/env bash
# Checks what scripts/release.sh put in dist/, as a user would meet it:
#   - the .deb installs with dpkg -i, kestrova then runs from the PATH on a
#     sample sheet, man -w finds its page, and dpkg -r removes every file it
#     installed (run as root: it installs the package on this machine, and
#     removes it again);
#   - each static binary runs with an empty environment (the i686 and
#     aarch64 ones under qemu-user) and `file` calls it statically linked;
#   - each zip holds exactly its .exe and README.txt, the README has CR LF
#     line ends, and the .exe passes the build's import check;
#   - SHA256SUMS matches every file.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() { echo "release check: $*" >&2; exit 1; }
scratch=$(mktemp -d /tmp/kestrova-release-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd dist && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"

# Mirrors a copy of a sample sheet with the command given, twice: the first
# run must change it, the second give it back.
mirrors_a_sheet() {
    local sheet=$scratch/sheet.bmp
    cp examples/sprites-8bit.bmp "$sheet"
    "$@" "$sheet" 16 | grep -q "^Processing '$sheet' with tile width 16\.\.\.$(printf '\r')\$" ||
        fail "$* printed no progress line"
    ! cmp -s "$sheet" examples/sprites-8bit.bmp || fail "$* left the sheet as it was"
    "$@" "$sheet" 16 >/dev/null
    cmp -s "$sheet" examples/sprites-8bit.bmp || fail "$* twice did not give the sheet back"
}

echo "== the Debian package =="
deb=dist/kestrova_${version}_amd64.deb
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
dpkg-deb --field "$deb" Package Version Architecture Depends Maintainer
dpkg -i "$deb"
installed=$(dpkg -L kestrova)
[ "$(command -v kestrova)" = /usr/bin/kestrova ] || fail "kestrova is not on the PATH"
mirrors_a_sheet kestrova
[ "$(man -w kestrova)" = /usr/share/man/man1/kestrova.1.gz ] || fail "man -w does not find the page"
for file in /usr/share/doc/kestrova/README.md /usr/share/doc/kestrova/examples/sprites-8bit.bmp; do
    [ -f "$file" ] || fail "$file is not installed"
done
dpkg -r kestrova
while read -r path; do
    # Directories the system shares with other packages stay.
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        fail "$path is left after dpkg -r"
    fi
done <<<"$installed"
[ ! -e /usr/share/doc/kestrova ] || fail "/usr/share/doc/kestrova is left after dpkg -r"

echo "== static Linux binaries =="
for arch in x86_64 i686 aarch64; do
    name=kestrova-$version-linux-$arch
    tar -xzf "dist/$name.tar.gz" -C "$scratch"
    [ "$(cd "$scratch/$name" && ls | paste -sd' ')" = "README.md kestrova kestrova.1" ] ||
        fail "$name.tar.gz holds: $(ls "$scratch/$name")"
    file "$scratch/$name/kestrova" | grep -q "statically linked" || fail "$name: not static"
    case $arch in
        x86_64) runner=() ;;
        i686) runner=(qemu-i386) ;;
        aarch64) runner=(qemu-aarch64) ;;
    esac
    mirrors_a_sheet env -i "${runner[@]}" "$scratch/$name/kestrova"
    echo "$name: static, runs with an empty environment"
done

echo "== Windows zips =="
for arch in x86_64 i686; do
    name=kestrova-$version-windows-$arch
    mkdir -p "$scratch/$name"
    python3 - "dist/$name.zip" "$scratch/$name" <<'PYTHON' || fail "$name.zip"
import sys, zipfile
archive, into = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as zip:
    names = sorted(zip.namelist())
    if names != ["README.txt", "kestrova.exe"]:
        sys.exit("holds %s" % names)
    readme = zip.read("README.txt")
    if b"\r\n" not in readme or readme.replace(b"\r\n", b"").count(b"\n") != 0:
        sys.exit("README.txt does not end its lines with CR LF")
    zip.extractall(into)
PYTHON
    format=PE32+
    [ "$arch" = i686 ] && format=PE32
    bash tests/windows/check_pe.sh "$arch-w64-mingw32-objdump" "$scratch/$name/kestrova.exe" "$format"
done
echo "release check: all passed"
