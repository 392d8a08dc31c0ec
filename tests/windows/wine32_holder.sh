#!/usr/bin/env bash
# The holder of the runs' namespace (see wine32_namespace.sh), started in a
# fresh user and mount namespace where it is root over every id: mounts the
# namespace's own binfmt_misc, registers qemu for i386 programs with F (the
# emulator is opened now, so it need not be in the chroot), gives the chroot
# /proc, /sys, /dev and /tmp, starts the wineserver, and waits.
set -euo pipefail

# The magic and mask of an i386 ELF executable or shared object, as
# qemu-user's own binfmt configuration registers them.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

fail() {
    echo "wine32_holder.sh: $*" >&2
    exit 1
}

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
# One wineserver for every run as root, kept while runs come (wine's own
# helper processes are started once, not with every run).
(export HOME=/root WINEDEBUG=-all; unset WINEPREFIX
 unshare --root="$chroot_dir" --wd=/ wineserver -p300) </dev/null >/dev/null 2>&1 || true
echo $$ >"$holder_file.new"
mv "$holder_file.new" "$holder_file"
exec sleep infinity
