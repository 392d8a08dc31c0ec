#!/usr/bin/env bash
# Whether a layer of the tool can include a header, compiled as the build
# compiles that layer: against its include view alone.
#   check_include.sh COMPILER VIEW HEADER allowed|forbidden
# Fails when an allowed header does not compile, or a forbidden one is found.
set -euo pipefail
compiler=$1 view=$2 header=$3 expected=$4
[ -d "$view" ] || { echo "no include view $view" >&2; exit 1; }
output=$(printf '#include "%s"\n' "$header" |
    "$compiler" -std=c++17 -fsyntax-only -x c++ -I "$view" - 2>&1) && found=yes || found=no
case $expected in
    allowed)
        [ $found = yes ] || { echo "$header does not compile against $view:" >&2; echo "$output" >&2; exit 1; }
        ;;
    forbidden)
        [ $found = no ] || { echo "$header is reachable from $view" >&2; exit 1; }
        grep -q "$header: No such file or directory" <<<"$output" ||
            { echo "$header failed for another reason:" >&2; echo "$output" >&2; exit 1; }
        ;;
esac
echo "$header is $expected in $(basename "$view")"
