#!/usr/bin/env bash
# Run in the holder's namespaces (see wine32_namespace.sh): binds what the
# run needs and is not there yet, then enters the chroot and execs the
# command there, as the user KESTROVA_WINE32_USER names when it is set.
#   wine32_enter.sh WORKDIR COUNT DIR... COMMAND [ARGUMENT]...
set -euo pipefail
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
    # The namespace needs root to be entered, so the drop is done here.
    exec unshare --root="$chroot_dir" --wd="$workdir" setpriv --reuid="$KESTROVA_WINE32_USER" \
        --regid="$KESTROVA_WINE32_USER" --clear-groups "$@"
fi
exec unshare --root="$chroot_dir" --wd="$workdir" "$@"
