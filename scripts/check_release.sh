#!/usr/bin/env bash
# Checks what scripts/release.sh put in dist/, as a user would meet it:
#   - the .deb installs with dpkg -i, kestrova then runs from the PATH on a
#     sample sheet, man -w finds its page, and dpkg -r removes every file it
#     installed (run as root: it installs the package on this machine, and
#     removes it again);
#   - each static binary runs with an empty environment (the i686 and
#     aarch64 ones under qemu-user) and `file` calls it statically linked;
#     its archive holds the user's README, the manual page of this version
#     and the sample sheets;
#   - each zip holds exactly its .exe, README.txt and the sample sheets, the
#     README has CR LF line ends and names this version, and the .exe passes
#     the build's import check;
#   - SHA256SUMS matches every file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/version.sh
version=$(project_version)
fail() { echo "release check: $*" >&2; exit 1; }
scratch=$(mktemp -d /tmp/kestrova-release-XXXXXX)
# The package comes off this machine again whatever happens.
installed_package=false
cleanup() {
    if $installed_package; then
        dpkg -r kestrova >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

(cd dist && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"

# Mirrors a copy of a sample sheet with the command given, twice: the first
# run must change it, the second give it back; then mirrors it into a
# folder, which must get the first run's sheet, the sheet itself kept.
mirrors_a_sheet() {
    local sheet=$scratch/sheet.bmp
    cp examples/sprites-8bit.bmp "$sheet"
    # A Linux line ends with LF alone.
    "$@" "$sheet" 16 | grep -q "^Processing '$sheet' with tile width 16\.\.\.\$" ||
        fail "$* printed no progress line ended as Linux ends lines"
    ! cmp -s "$sheet" examples/sprites-8bit.bmp || fail "$* left the sheet as it was"
    cp "$sheet" "$scratch/mirrored.bmp"
    "$@" "$sheet" 16 >/dev/null
    cmp -s "$sheet" examples/sprites-8bit.bmp || fail "$* twice did not give the sheet back"
    rm -rf "$scratch/copies" && mkdir "$scratch/copies"
    "$@" --output "$scratch/copies" "$sheet" 16 >/dev/null || fail "$* --output failed"
    cmp -s "$scratch/copies/sheet.bmp" "$scratch/mirrored.bmp" ||
        fail "$* --output did not write the mirrored sheet"
    cmp -s "$sheet" examples/sprites-8bit.bmp || fail "$* --output changed the sheet"
}

echo "== the Debian package =="
deb=dist/kestrova_${version}_amd64.deb
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
dpkg-deb --field "$deb" Package Version Architecture Depends Maintainer
# Debian's own checks: an error fails the release (warnings are shown).
lintian_report=$(lintian --allow-root "$deb" 2>&1) || true
[ -z "$lintian_report" ] || echo "$lintian_report"
! grep -q '^E: ' <<<"$lintian_report" || fail "lintian finds errors in the package"
installed_package=true
dpkg -i "$deb"
installed=$(dpkg -L kestrova)
[ "$(command -v kestrova)" = /usr/bin/kestrova ] || fail "kestrova is not on the PATH"
mirrors_a_sheet kestrova
# The art-to-sheet script the package installs (Pillow recommended): a
# PNG with transparency becomes a sheet the tool mirrors.
dpkg-deb --field "$deb" Recommends | grep -q python3-pil || fail "the package does not recommend Pillow"
[ "$(command -v kestrova-sheet)" = /usr/bin/kestrova-sheet ] || fail "kestrova-sheet is not on the PATH"
/usr/bin/python3 -c 'from PIL import Image
image = Image.new("RGBA", (32, 8), (0, 0, 0, 0))
image.putdata([(x * 8, 40, 200, 255) if x % 3 else (0, 0, 0, 0) for y in range(8) for x in range(32)])
image.save("'"$scratch"'/art.png")' || fail "no Pillow to make a PNG with"
(cd "$scratch" && kestrova-sheet art.png art.bmp >/dev/null && kestrova art.bmp 16 | grep -q "^Processing 'art.bmp'" &&
    ! kestrova art.bmp 16 | grep -q Error) || fail "kestrova-sheet's sheet is not mirrored"
# The papers say the package's binary needs the C library alone.
! ldd /usr/bin/kestrova | grep -v -E 'linux-vdso|libc\.so|ld-linux' | grep -q . ||
    fail "the package's binary links more than the C library: $(ldd /usr/bin/kestrova)"
# The try line the package's README gives works from anywhere.
(cd / && rm -rf /tmp/kestrova-try && cp -r /usr/share/doc/kestrova/examples /tmp/kestrova-try &&
    cd /tmp/kestrova-try && kestrova '*.bmp' 16 >/dev/null) || fail "the package's try line fails"
rm -rf /tmp/kestrova-try
[ "$(man -w kestrova)" = /usr/share/man/man1/kestrova.1.gz ] || fail "man -w does not find the page"
[ "$(man -w kestrova-sheet)" = /usr/share/man/man1/kestrova-sheet.1.gz ] ||
    fail "man -w does not find kestrova-sheet's page"
man -P cat kestrova-sheet 2>/dev/null | grep -qF "kestrova $version" ||
    fail "kestrova-sheet's manual page is not of version $version"
for file in /usr/share/doc/kestrova/README.md /usr/share/doc/kestrova/changelog.gz \
    /usr/share/doc/kestrova/copyright /usr/share/doc/kestrova/examples/sprites-8bit.bmp; do
    [ -f "$file" ] || fail "$file is not installed"
done
grep -q '^License: Expat$' /usr/share/doc/kestrova/copyright || fail "the copyright file gives no MIT (Expat) licence"
grep -q '^## Making sheets it accepts' /usr/share/doc/kestrova/README.md ||
    fail "the package's README is not the user's"
zcat /usr/share/doc/kestrova/changelog.gz | head -1 | grep -qF "kestrova ($version)" ||
    fail "the changelog does not begin with version $version"
man -P cat kestrova 2>/dev/null | grep -qF "kestrova $version" || fail "the manual page is not of version $version"
dpkg -r kestrova
installed_package=false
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
    [ "$(cd "$scratch/$name" && ls | paste -sd' ')" = "LICENSE README.md changelog examples kestrova kestrova-sheet kestrova-sheet.1 kestrova.1" ] ||
        fail "$name.tar.gz holds: $(ls "$scratch/$name")"
    grep -q '^## Making sheets it accepts' "$scratch/$name/README.md" || fail "$name: not the user's README"
    grep -qF "\"kestrova $version\"" "$scratch/$name/kestrova.1" || fail "$name: manual page not of $version"
    cmp -s "$scratch/$name/examples/sprites-8bit.bmp" examples/sprites-8bit.bmp || fail "$name: no examples"
    cmp -s "$scratch/$name/LICENSE" LICENSE || fail "$name: no licence"
    file "$scratch/$name/kestrova" | grep -q "statically linked" || fail "$name: not static"
    case $arch in
        x86_64) runner=() ;;
        i686) runner=(qemu-i386) ;;
        aarch64) runner=(qemu-aarch64) ;;
    esac
    mirrors_a_sheet env -i "${runner[@]}" "$scratch/$name/kestrova"
    if [ "$arch" = x86_64 ]; then
        # The README's install steps, as written, for an account as it comes
        # (a new home without ~/.local/bin): kestrova must then be found.
        steps=$(awk '/^Put `kestrova` in a directory/ {on=1} on && /^```sh/ {take=1; next}
                     take && /^```/ {exit} take' "$scratch/$name/README.md")
        [ -n "$steps" ] || fail "$name: the README gives no install steps"
        home=$(mktemp -d)
        # Run from another folder than the tarball's, as the README allows.
        found=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin bash -e -c "cd '$scratch/$name' && $steps")
        grep -qx "$home/.local/bin/kestrova" <<<"$found" ||
            fail "$name: the README's install steps leave kestrova off the PATH"
        grep -qx "$home/.local/bin/kestrova-sheet" <<<"$found" ||
            fail "$name: the README's install steps leave kestrova-sheet off the PATH"
        [ -f "$home/.local/share/man/man1/kestrova-sheet.1" ] ||
            fail "$name: the README's install steps leave kestrova-sheet's manual page out"
        rm -rf "$home"
    fi
    echo "$name: static, runs with an empty environment"
done

echo "== Windows zips =="
for arch in x86_64 i686; do
    name=kestrova-$version-windows-$arch
    mkdir -p "$scratch/$name"
    python3 - "dist/$name.zip" "$scratch/$name" "$version" examples/*.bmp <<'PYTHON' || fail "$name.zip"
import os, sys, zipfile
archive, into, version = sys.argv[1], sys.argv[2], sys.argv[3]
examples = sorted("examples/" + os.path.basename(p) for p in sys.argv[4:])
with zipfile.ZipFile(archive) as zip:
    names = sorted(zip.namelist())
    if names != sorted(["LICENSE.txt", "README.txt", "changelog.txt", "kestrova.exe",
                        "kestrova-sheet.py"] + examples):
        sys.exit("holds %s" % names)
    readme = zip.read("README.txt")
    if b"\r\n" not in readme or readme.replace(b"\r\n", b"").count(b"\n") != 0:
        sys.exit("README.txt does not end its lines with CR LF")
    if not readme.startswith(("kestrova %s for Windows" % version).encode()):
        sys.exit("README.txt is not of version %s" % version)
    if b"MIT License" not in zip.read("LICENSE.txt") or b"\r\n" not in zip.read("LICENSE.txt"):
        sys.exit("LICENSE.txt is not the MIT licence with CR LF line ends")
    if not zip.read("changelog.txt").startswith(("kestrova (%s)" % version).encode()):
        sys.exit("changelog.txt does not begin with version %s" % version)
    zip.extractall(into)
PYTHON
    format=PE32+
    [ "$arch" = i686 ] && format=PE32
    bash tests/windows/check_pe.sh "$arch-w64-mingw32-objdump" "$scratch/$name/kestrova.exe" "$format"
done
echo "release check: all passed"
