#!/usr/bin/env bash
# Checks what a Windows build of the tool needs from the system it runs on:
#   check_pe.sh OBJDUMP EXE FORMAT
# FORMAT is PE32 (i686) or PE32+ (x86-64). The executable must be a console
# program that imports from KERNEL32.dll and USER32.dll and nothing else:
# no C run-time DLL, no other library.
set -euo pipefail
objdump=$1 exe=$2 format=$3
headers=$("$objdump" -p "$exe")
fail() { echo "$exe: $*" >&2; exit 1; }

magic=$(awk '$1 == "Magic" { print $3 }' <<<"$headers")
[ "$magic" = "($format)" ] || fail "is $magic, not $format"
grep -Eq '^Subsystem[[:space:]]+0+3[[:space:]]+\(Windows CUI\)' <<<"$headers" ||
    fail "is not a console program"
dlls=$(awk '$1 == "DLL" && $2 == "Name:" { print $3 }' <<<"$headers" | sort | paste -sd' ')
[ "$dlls" = "KERNEL32.dll USER32.dll" ] || fail "imports from: $dlls"
# Without a C run-time there is nothing to run before the entry point: no
# thread-local storage callbacks, no constructors.
grep -Eq '^Entry 9 0+ 0+ Thread Storage Directory' <<<"$headers" ||
    fail "has thread-local storage"
echo "$exe: $format console program importing only $dlls"
