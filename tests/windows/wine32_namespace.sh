# What making the 32-bit wine runner and running a program in it share
# (sourced by wine32_make.sh and wine32_run.sh): where the runner lives, and
# the one user and mount namespace every run joins.
#
# The runner: an i386 Debian trixie chroot with wine inside, every i386
# program in it run by qemu-user. The kernel here runs no 32-bit x86 code at
# all, so wine32 cannot start on the host, and the host never gets the i386
# architecture, a binfmt handler or another qemu-user: all of it lives in
# one directory, and the handler is registered in a user namespace of the
# runner's own (each user namespace has its own binfmt_misc), gone when the
# runner is stopped.
#
# All runs share one namespace, held by a process of its own (the holder,
# wine32_holder.sh): wineserver opens the files its clients name, so it must
# see every directory any run binds into the chroot, and one wineserver
# serves the programs of every run (a file held without sharing by one is
# refused to another). Mounts the host makes later reach the namespace only
# from a shared mount: $KESTROVA_WINE32_SCRATCH (default
# /tmp/kestrova-wine32, a bind mount of itself made shared) is where tests
# that mount file systems make their scratch directories (TMPDIR).

here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
root=${KESTROVA_WINE32_ROOT:-/var/cache/kestrova-wine32}
chroot_dir=$root/trixie-i386
holder_file=$root/holder.pid
scratch=${KESTROVA_WINE32_SCRATCH:-/tmp/kestrova-wine32}
qemu=$root/qemu/usr/bin/qemu-i386
export root chroot_dir holder_file qemu

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

stage_done() { [ -f "$root/.$1" ]; }

stop_holder() {
    local pid
    pid=$(cat "$holder_file" 2>/dev/null || true)
    if [ -n "$pid" ] && grep -q '^sleep' "/proc/$pid/comm" 2>/dev/null; then
        kill "$pid"
    fi
    rm -f "$holder_file"
}

# Starts the holder when there is none (or its namespace was made before the
# scratch mount it needs).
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
        setsid -f /usr/bin/python3 "$here/enter_user_namespace.py" bash "$here/wine32_holder.sh" \
            </dev/null >/dev/null 2>"$root/holder.log" 8>&-
        for _ in $(seq 100); do
            [ -f "$holder_file" ] && break
            sleep 0.1
        done
        [ -f "$holder_file" ] || fail "the namespace could not be made: $(cat "$root/holder.log")"
    fi
    exec 8>&-
}

# Runs the rest in the chroot, in WORKDIR, with the directories after each
# --bind (and /tmp) there too: joins the holder's namespace and has
# wine32_enter.sh bind them and enter the chroot.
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
    exec nsenter --target "$(cat "$holder_file")" --user --mount -- bash "$here/wine32_enter.sh" \
        "$workdir" "${#binds[@]}" "${binds[@]}" "$@"
}
