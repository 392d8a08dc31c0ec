#!/usr/bin/env bash
# Runs a 32-bit Windows program under a 32-bit wine: an i386 Debian trixie
# chroot with wine inside, every i386 program in it run by qemu-user. The
# kernel here runs no 32-bit x86 code at all, so wine32 cannot start on the
# host, and the host never gets the i386 architecture, a binfmt handler or
# another qemu-user: all of it lives in one directory, and the handler is
# registered in a user namespace of the runner's own (each user namespace
# has its own binfmt_misc), gone when the runner is stopped.
#
#   scripts/wine32.sh --make
#       makes the runner in $KESTROVA_WINE32_ROOT (default
#       /var/cache/kestrova-wine32), or checks what it already made (then
#       it costs seconds): about 8 minutes and 2.1 GB from nothing, as
#       root, with Debian's archive reachable.
#   scripts/wine32.sh [--bind DIR]... PROGRAM [ARGUMENT]...
#       runs `wine PROGRAM ARGUMENT...` in the chroot, in the directory it
#       was started in, with /tmp, the working directory, PROGRAM's
#       directory and each DIR at the same paths inside. Every exec on the
#       way keeps the process, so a signal sent to it reaches wine, and its
#       status is wine's. (Under qemu this wine's loader lies at 0x400000,
#       the usual base of an .exe: wine starts such an .exe again through
#       start.exe in a detached process, which a signal does not reach; the
#       tool's is elsewhere.) With KESTROVA_WINE32_USER=UID
#       wine runs as that user (the namespace needs root to be entered, so
#       the drop is done here).
#   scripts/wine32.sh --stop
#       ends the namespace the runs share and the wineservers in it.
#
# All runs share one user and mount namespace, held by a process of its own
# (the holder): wineserver opens the files its clients name, so it must see
# every directory any run binds into the chroot, and one wineserver serves
# the programs of every run (a file held without sharing by one is refused
# to another). Mounts the host makes later reach the namespace only from a
# shared mount: $KESTROVA_WINE32_SCRATCH (default /tmp/kestrova-wine32, a
# bind mount of itself made shared) is where tests that mount file systems
# make their scratch directories (TMPDIR).
#
# qemu-user's version decides whether this is usable: Debian 12's 7.2 takes
# about a minute to start each wine process, 10.0 (bookworm-backports) a
# fifth of a second. It is taken with a private apt state and unpacked, not
# installed, so the host's qemu-user stays as it is for the other suites.
set -euo pipefail

self=$(realpath "$0")
root=${KESTROVA_WINE32_ROOT:-/var/cache/kestrova-wine32}
chroot_dir=$root/trixie-i386
holder_file=$root/holder.pid
scratch=${KESTROVA_WINE32_SCRATCH:-/tmp/kestrova-wine32}
qemu=$root/qemu/usr/bin/qemu-i386
mirror=${KESTROVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The magic and mask of an i386 ELF executable or shared object, as
# qemu-user's own binfmt configuration registers them.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

fail() {
    echo "scripts/wine32.sh: $*" >&2
    exit 1
}

# --- inside the namespace ----------------------------------------------------
# The holder, in a fresh user and mount namespace where it is root over every
# id (the identity map): mounts the namespace's own binfmt_misc, registers
# qemu for i386 programs with F (the emulator is opened now, so it need not
# be in the chroot), gives the chroot /proc, /sys, /dev and /tmp, and waits.
if [ "${1:-}" = --hold ]; then
    mount -t binfmt_misc kestrova-binfmt /proc/sys/fs/binfmt_misc ||
        fail "this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 or later does)"
    printf ':kestrova-i386:M::%s:%s:%s:F' "$i386_magic" "$i386_mask" "$qemu" \
        >/proc/sys/fs/binfmt_misc/register
    # /proc brings the namespace's binfmt_misc along; /tmp the scratch mount,
    # as a slave of the host's, so that what is mounted there later arrives.
    for dir in proc sys dev tmp; do
        mount --rbind "/$dir" "$chroot_dir/$dir"
    done
    # wineserver's sockets (/tmp/.wine-UID) of this namespace alone: a
    # wineserver left from an earlier one would see other directories.
    for uid in 0 65534; do
        mkdir -p "/tmp/.wine-$uid"
        mount -t tmpfs -o "mode=0700,uid=$uid,gid=$uid,size=1m" kestrova-wine "$chroot_dir/tmp/.wine-$uid"
    done
    # One wineserver for every run as root, kept while runs come (wine's
    # own helper processes are started once, not with every run).
    (export HOME=/root WINEDEBUG=-all; unset WINEPREFIX
     unshare --root="$chroot_dir" --wd=/ wineserver -p300) </dev/null >/dev/null 2>&1 || true
    echo $$ >"$holder_file.new"
    mv "$holder_file.new" "$holder_file"
    exec sleep infinity
fi

# In the holder's namespaces: binds what the run needs and is not there
# yet, then enters the chroot and starts the rest.
if [ "${1:-}" = --in-holder ]; then
    shift
    workdir=$1 count=$2
    shift 2
    binds=("${@:1:$count}")
    shift "$count"
    exec 9>"$root/binds.lock"
    flock 9
    for dir in "${binds[@]}"; do
        [ -d "$dir" ] || continue
        [ "$chroot_dir$dir" -ef "$dir" ] && continue
        mkdir -p "$chroot_dir$dir"
        mount --rbind "$dir" "$chroot_dir$dir"
    done
    exec 9>&-
    # No core files of wine's helper processes in the run's directory.
    ulimit -c 0
    # Every processor feature qemu can offer, so that the tool's vector
    # routines run as they would on a real machine.
    export QEMU_CPU=max
    # The chroot has its own locales (made with its own glibc); the host's,
    # which LOCPATH may name, are not for it. And this wine aborts at start
    # ("free(): invalid pointer") whenever TMPDIR is set, whatever it names.
    unset LOCPATH TMPDIR
    if [ -n "${KESTROVA_WINE32_USER:-}" ]; then
        exec unshare --root="$chroot_dir" --wd="$workdir" setpriv --reuid="$KESTROVA_WINE32_USER" \
            --regid="$KESTROVA_WINE32_USER" --clear-groups "$@"
    fi
    exec unshare --root="$chroot_dir" --wd="$workdir" "$@"
fi

# Enters a new user and mount namespace in which root is root over every id
# (the identity map) and execs the rest. The map must be written from
# outside the namespace, so a child writes it; the process itself stays the
# same one throughout.
enter_user_namespace='
import ctypes, os, sys
CLONE_NEWUSER, CLONE_NEWNS = 0x10000000, 0x00020000
libc = ctypes.CDLL(None, use_errno=True)
parent = os.getpid()
ready, go = os.pipe()
child = os.fork()
if child == 0:
    os.close(go)
    if os.read(ready, 1) != b"u":
        os._exit(1)
    for name in ("uid_map", "gid_map"):
        with open("/proc/%d/%s" % (parent, name), "w") as map_file:
            map_file.write("0 0 4294967295\n")
    os._exit(0)
os.close(ready)
if libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0:
    sys.exit("scripts/wine32.sh: no user namespace: " + os.strerror(ctypes.get_errno()))
os.write(go, b"u")
os.close(go)
if os.waitpid(child, 0)[1] != 0:
    sys.exit("scripts/wine32.sh: the user namespace could not be given its ids")
os.execvp(sys.argv[1], sys.argv[1:])
'

# The holder's process, started when there is none (or its namespace was
# made before the scratch mount it needs).
ensure_holder() {
    exec 8>"$root/holder.lock"
    flock 8
    if ! mountpoint -q "$scratch"; then
        mkdir -p "$scratch"
        chmod 1777 "$scratch"
        mount --bind "$scratch" "$scratch"
        mount --make-shared "$scratch"
        stop_holder
    fi
    local pid
    pid=$(cat "$holder_file" 2>/dev/null || true)
    if [ -z "$pid" ] || [ "$(readlink "/proc/$pid/ns/mnt" 2>/dev/null)" = "$(readlink /proc/self/ns/mnt)" ] ||
        ! grep -q '^sleep' "/proc/$pid/comm" 2>/dev/null; then
        rm -f "$holder_file"
        setsid -f /usr/bin/python3 -c "$enter_user_namespace" bash "$self" --hold \
            </dev/null >/dev/null 2>"$root/holder.log" 8>&-
        for _ in $(seq 100); do
            [ -f "$holder_file" ] && break
            sleep 0.1
        done
        [ -f "$holder_file" ] || fail "the namespace could not be made: $(cat "$root/holder.log")"
    fi
    exec 8>&-
}

stop_holder() {
    local pid
    pid=$(cat "$holder_file" 2>/dev/null || true)
    if [ -n "$pid" ] && grep -q '^sleep' "/proc/$pid/comm" 2>/dev/null; then
        kill "$pid"
    fi
    rm -f "$holder_file"
}

# Runs the rest in the chroot, in WORKDIR, with the directories after each
# --bind (and /tmp) there too.
in_chroot() {
    local workdir=$1
    shift
    local binds=()
    [ "$workdir" != / ] && binds+=("$workdir")
    while [ "${1:-}" = --bind ]; do
        binds+=("$(realpath "$2")")
        shift 2
    done
    ensure_holder
    exec nsenter --target "$(cat "$holder_file")" --user --mount -- bash "$self" --in-holder \
        "$workdir" "${#binds[@]}" "${binds[@]}" "$@"
}

# --- making the runner -------------------------------------------------------
stage_done() { [ -f "$root/.$1" ]; }
mark_done() { touch "$root/.$1"; }

fetch_qemu() {
    stage_done qemu && [ -x "$qemu" ] && return 0
    local state=$root/apt-backports
    rm -rf "$state" "$root/qemu"
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc/preferences.d"
    echo "deb $mirror bookworm-backports main" >"$state/etc/sources.list"
    touch "$state/status"
    local apt=(apt-get -q -o "Dir::Etc::SourceList=$state/etc/sources.list"
        -o Dir::Etc::SourceParts=/dev/null -o "Dir::Etc::Preferences=/dev/null"
        -o "Dir::Etc::PreferencesParts=$state/etc/preferences.d"
        -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
        -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
        -o APT::Architecture=amd64 -o APT::Architectures=amd64
        -o APT::Sandbox::User=root)
    "${apt[@]}" update >/dev/null || fail "cannot reach $mirror for bookworm-backports"
    # From 10.0 on, qemu-user's programs are linked statically; F needs that.
    (cd "$state" && "${apt[@]}" download -t bookworm-backports qemu-user >/dev/null) ||
        fail "cannot download qemu-user from bookworm-backports"
    dpkg-deb -x "$state"/qemu-user_*.deb "$root/qemu"
    file -L "$qemu" | grep -Eq 'statically linked|static-pie linked' || fail "$qemu is not linked statically"
    "$qemu" --version | head -1
    rm -rf "$state"
    mark_done qemu
}

make_chroot() {
    if ! stage_done first-stage; then
        rm -rf "$chroot_dir"
        debootstrap --foreign --variant=minbase --arch=i386 trixie "$chroot_dir" "$mirror" >/dev/null ||
            fail "debootstrap could not fetch trixie for i386 from $mirror"
        mark_done first-stage
    fi
    if ! stage_done second-stage; then
        (in_chroot / env container=lxc /debootstrap/debootstrap --second-stage) >/dev/null ||
            fail "debootstrap's second stage failed in $chroot_dir"
        mark_done second-stage
    fi
    if ! stage_done wine; then
        cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
        (in_chroot / env DEBIAN_FRONTEND=noninteractive sh -c \
            'apt-get -q update && apt-get -q install -y --no-install-recommends wine wine32 locales &&
             apt-get clean') >/dev/null || fail "could not install wine in $chroot_dir"
        mark_done wine
        # A namespace made before wine was there does not start it ("could
        # not load ntdll.so"): the next stage makes a new one.
        stop_holder
    fi
    if ! stage_done locales; then
        # The code pages the name tests need: 1252 and 932.
        (in_chroot / sh -c \
            'localedef -i en_US -f UTF-8 en_US.UTF-8 && localedef -i ja_JP -f UTF-8 ja_JP.UTF-8') ||
            fail "could not make the locales in $chroot_dir"
        mark_done locales
    fi
    if ! stage_done prefix; then
        (in_chroot / env HOME=/root WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            wineboot --init) >/dev/null 2>&1 || fail "wineboot failed in $chroot_dir"
        mark_done prefix
    fi
    if ! stage_done settings; then
        # No display: the tool is a console program, and a display driver
        # looking for a desktop only fills standard error. No debugger for a
        # program that crashes: under qemu it waits for ever; without it the
        # program ends with the exception's code.
        (in_chroot / env HOME=/root WINEDEBUG=-all sh -c \
            'wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f &&
             wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger /d "" /f &&
             wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Auto /d 0 /f') \
            >/dev/null 2>&1 || fail "could not set wine up in $chroot_dir"
        mark_done settings
    fi
}

case ${1:-} in
    --make)
        [ "$(id -u)" = 0 ] || fail "making the runner needs root"
        mkdir -p "$root"
        for tool in debootstrap unshare setpriv dpkg-deb file; do
            command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-missing.sh --wine32)"
        done
        fetch_qemu
        make_chroot
        # Seen working: wine starts, and is the 32-bit one.
        arch=$(in_chroot / wine cmd /c echo %PROCESSOR_ARCHITECTURE% 2>/dev/null | tr -d '\r')
        [ "$arch" = x86 ] || fail "wine in $chroot_dir does not start a 32-bit program (got '$arch')"
        echo "the 32-bit wine is ready in $chroot_dir"
        ;;
    --stop)
        if [ -f "$holder_file" ]; then
            (in_chroot / sh -c 'wineserver -k; true') >/dev/null 2>&1 || true
            stop_holder
        fi
        # Lazily: a test stopped midway may have left a mount of its own in it.
        ! mountpoint -q "$scratch" || umount -l "$scratch"
        ;;
    "" | -*)
        [ "${1:-}" = --bind ] || fail "usage: scripts/wine32.sh --make | --stop | [--bind DIR]... PROGRAM [ARGUMENT]..."
        ;&
    *)
        stage_done settings || fail "no runner in $root: run scripts/wine32.sh --make first"
        binds=()
        while [ "${1:-}" = --bind ]; do
            binds+=(--bind "$2")
            shift 2
        done
        [ $# -gt 0 ] || fail "no program to run"
        program=$1
        [ -e "$program" ] && binds+=(--bind "$(dirname "$(realpath "$program")")")
        in_chroot "$PWD" "${binds[@]}" wine "$@"
        ;;
esac
