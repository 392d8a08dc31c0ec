#!/usr/bin/env bash
# Makes the 32-bit wine runner (see wine32_namespace.sh) in
# $KESTROVA_WINE32_ROOT (default /var/cache/kestrova-wine32), or checks what
# it already made, stage by stage (then it costs seconds): about 8 minutes
# and 2.1 GB from nothing, as root, with Debian's archive reachable.
#   tests/windows/wine32_make.sh
#
# qemu-user's version decides whether the runner is usable: Debian 12's 7.2
# takes about a minute to start each wine process, 10.0 (bookworm-backports)
# a fifth of a second. It is taken with a private apt state and unpacked,
# not installed, so the host's qemu-user stays as it is for the other
# suites.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/wine32_namespace.sh"
mirror=${KESTROVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}

mark_done() { touch "$root/.$1"; }

[ "$(id -u)" = 0 ] || fail "making the runner needs root"
mkdir -p "$root"
for tool in debootstrap unshare setpriv dpkg-deb file; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-missing.sh --wine32)"
done

# 1. qemu-user 10 from bookworm-backports, linked statically: F needs that.
if ! stage_done qemu || [ ! -x "$qemu" ]; then
    state=$root/apt-backports
    rm -rf "$state" "$root/qemu"
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc/preferences.d"
    echo "deb $mirror bookworm-backports main" >"$state/etc/sources.list"
    touch "$state/status"
    apt=(apt-get -q -o "Dir::Etc::SourceList=$state/etc/sources.list"
        -o Dir::Etc::SourceParts=/dev/null -o "Dir::Etc::Preferences=/dev/null"
        -o "Dir::Etc::PreferencesParts=$state/etc/preferences.d"
        -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
        -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
        -o APT::Architecture=amd64 -o APT::Architectures=amd64
        -o APT::Sandbox::User=root)
    "${apt[@]}" update >/dev/null || fail "cannot reach $mirror for bookworm-backports"
    (cd "$state" && "${apt[@]}" download -t bookworm-backports qemu-user >/dev/null) ||
        fail "cannot download qemu-user from bookworm-backports"
    dpkg-deb -x "$state"/qemu-user_*.deb "$root/qemu"
    file -L "$qemu" | grep -Eq 'statically linked|static-pie linked' || fail "$qemu is not linked statically"
    "$qemu" --version | head -1
    rm -rf "$state"
    mark_done qemu
fi

# 2. The i386 chroot's first stage, on the host.
if ! stage_done first-stage; then
    rm -rf "$chroot_dir"
    debootstrap --foreign --variant=minbase --arch=i386 trixie "$chroot_dir" "$mirror" >/dev/null ||
        fail "debootstrap could not fetch trixie for i386 from $mirror"
    mark_done first-stage
fi

# 3. Its second stage, inside, where qemu runs its programs.
if ! stage_done second-stage; then
    (in_chroot / env container=lxc /debootstrap/debootstrap --second-stage) >/dev/null ||
        fail "debootstrap's second stage failed in $chroot_dir"
    mark_done second-stage
fi

# 4. wine and the locales' sources.
if ! stage_done wine; then
    cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
    (in_chroot / env DEBIAN_FRONTEND=noninteractive sh -c \
        'apt-get -q update && apt-get -q install -y --no-install-recommends wine wine32 locales &&
         apt-get clean') >/dev/null || fail "could not install wine in $chroot_dir"
    mark_done wine
    # A namespace made before wine was there does not start it ("could not
    # load ntdll.so"): the next stage makes a new one.
    stop_holder
fi

# 5. The code pages the name tests need: 1252 and 932, made with the
# chroot's own glibc.
if ! stage_done locales; then
    (in_chroot / sh -c \
        'localedef -i en_US -f UTF-8 en_US.UTF-8 && localedef -i ja_JP -f UTF-8 ja_JP.UTF-8') ||
        fail "could not make the locales in $chroot_dir"
    mark_done locales
fi

# 6. The wine prefix.
if ! stage_done prefix; then
    (in_chroot / env HOME=/root WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot --init) >/dev/null 2>&1 || fail "wineboot failed in $chroot_dir"
    mark_done prefix
fi

# 7. No display: the tool is a console program, and a display driver looking
# for a desktop only fills standard error. No debugger for a program that
# crashes: under qemu it waits for ever; without it the program ends with
# the exception's code.
if ! stage_done settings; then
    (in_chroot / env HOME=/root WINEDEBUG=-all sh -c \
        'wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f &&
         wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger /d "" /f &&
         wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Auto /d 0 /f') \
        >/dev/null 2>&1 || fail "could not set wine up in $chroot_dir"
    mark_done settings
fi

# Seen working: wine starts, and is the 32-bit one.
arch=$(in_chroot / wine cmd /c echo %PROCESSOR_ARCHITECTURE% 2>/dev/null | tr -d '\r')
[ "$arch" = x86 ] || fail "wine in $chroot_dir does not start a 32-bit program (got '$arch')"
echo "the 32-bit wine is ready in $chroot_dir"
