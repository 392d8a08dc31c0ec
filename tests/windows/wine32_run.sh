#!/usr/bin/env bash
# Runs a 32-bit Windows program under the 32-bit wine runner that
# wine32_make.sh made (see wine32_namespace.sh), or ends the runs' namespace.
#
#   tests/windows/wine32_run.sh [--bind DIR]... PROGRAM [ARGUMENT]...
#       runs `wine PROGRAM ARGUMENT...` in the chroot, in the directory it
#       was started in, with /tmp, the working directory, PROGRAM's
#       directory and each DIR at the same paths inside. Every exec on the
#       way keeps the process, so a signal sent to it reaches wine, and its
#       status is wine's. (Under qemu this wine's loader lies at 0x400000,
#       the usual base of an .exe: wine starts such an .exe again through
#       start.exe in a detached process, which a signal does not reach; the
#       tool's is elsewhere.) With KESTROVA_WINE32_USER=UID wine runs as
#       that user.
#   tests/windows/wine32_run.sh --stop
#       ends the namespace the runs share and the wineservers in it.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/wine32_namespace.sh"

if [ "${1:-}" = --stop ]; then
    if [ -f "$holder_file" ]; then
        (in_chroot / sh -c 'wineserver -k; true') >/dev/null 2>&1 || true
        stop_holder
    fi
    # Lazily: a test stopped midway may have left a mount of its own in it.
    ! mountpoint -q "$scratch" || umount -l "$scratch"
    exit 0
fi

stage_done settings || fail "no runner in $root: run tests/windows/wine32_make.sh first"
binds=()
while [ "${1:-}" = --bind ]; do
    binds+=(--bind "$2")
    shift 2
done
[ $# -gt 0 ] || fail "usage: wine32_run.sh [--bind DIR]... PROGRAM [ARGUMENT]... | --stop"
program=$1
[ -e "$program" ] && binds+=(--bind "$(dirname "$(realpath "$program")")")
in_chroot "$PWD" "${binds[@]}" wine "$@"
