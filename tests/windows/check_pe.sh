#!/usr/bin/env bash
# Checks what a Windows build of the tool needs from the system it runs on:
#   check_pe.sh OBJDUMP EXE FORMAT [MAP]
# FORMAT is PE32 (i686) or PE32+ (x86-64). The executable must be a console
# program that imports from KERNEL32.dll and nothing else (its lines are
# formatted by the tool itself, so not even USER32.dll):
# no C run-time DLL, no other library; and it carries its manifest. With the linker's MAP, the process
# must also start in ProgramEntry: a linker that cannot find the entry
# symbol only warns, and starts the program at the beginning of its code.
set -euo pipefail
objdump=$1 exe=$2 format=$3 map=${4:-}
headers=$("$objdump" -p "$exe")
fail() { echo "$exe: $*" >&2; exit 1; }

magic=$(awk '$1 == "Magic" { print $3 }' <<<"$headers")
[ "$magic" = "($format)" ] || fail "is $magic, not $format"
grep -Eq '^Subsystem[[:space:]]+0+3[[:space:]]+\(Windows CUI\)' <<<"$headers" ||
    fail "is not a console program"
dlls=$(awk '$1 == "DLL" && $2 == "Name:" { print $3 }' <<<"$headers" | sort | paste -sd' ')
[ "$dlls" = "KERNEL32.dll" ] || fail "imports from: $dlls"
# The application manifest: made for Windows 10 and 11, paths of any length,
# UTF-8 as the ANSI code page. Windows reads it from the resources as it is.
manifest=$(tr -d '\0' <"$exe" | tr '\r\n' '  ' | grep -o '<assembly .*</assembly>' || true)
[ -n "$manifest" ] || fail "has no application manifest"
for setting in '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'; do
    grep -qF "$setting" <<<"$manifest" || fail "has no $setting in its manifest"
done
grep -Eq '^Entry 2 [0-9a-f]*[1-9a-f][0-9a-f]* [0-9a-f]+ Resource Directory' <<<"$headers" ||
    fail "has no resource directory"
# Without a C run-time there is nothing to run before the entry point: no
# thread-local storage callbacks, no constructors.
grep -Eq '^Entry 9 0+ 0+ Thread Storage Directory' <<<"$headers" ||
    fail "has thread-local storage"
# A 32-bit build must say it handles addresses above 2 GiB, or 64-bit Windows
# gives it only 2 GiB of address space to map files into.
if [ "$format" = PE32 ]; then
    grep -Eq '^[[:space:]]+large address aware' <<<"$headers" || fail "is not large-address-aware"
fi
if [ -n "$map" ]; then
    base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")
    entry=$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")
    symbol=$(awk '$2 == "ProgramEntry" && $1 ~ /^0x/ { print $1 }' "$map")
    [ -n "$symbol" ] || fail "has no ProgramEntry in $map"
    [ $((0x$base + 0x$entry)) = $((symbol)) ] || fail "starts at $base+$entry, not at ProgramEntry ($symbol)"
fi
echo "$exe: $format console program importing only $dlls"
