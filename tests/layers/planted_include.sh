#!/usr/bin/env bash
# What a newcomer's include against the layers does to the build: in a copy
# of the project, the tile layer is given one such include at a time, and
# the build must fail on it, for the reason the layers give.
#   planted_include.sh PROJECT_ROOT
set -euo pipefail
root=$1
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -C "$root" --exclude='./build*' --exclude=./.git --exclude=./dist -cf - \
    CMakeLists.txt cmake src docs packaging examples | tar -C "$copy" -xf -
victim=$copy/src/tile/flip_tiles.cpp
original=$(cat "$victim")
cmake -S "$copy" -B "$copy/b" -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCHMARKS=OFF \
    >/dev/null

# planted INCLUDE TARGET EXPECTED: the build of TARGET with INCLUDE in the
# tile layer fails, and says EXPECTED.
planted() {
    local include=$1 target=$2 expected=$3 output
    printf '#include "%s"\n%s\n' "$include" "$original" >"$victim"
    if output=$(cmake --build "$copy/b" --target "$target" 2>&1); then
        echo "the build succeeded with #include \"$include\" in src/tile" >&2
        exit 1
    fi
    if ! grep -qF -- "$expected" <<<"$output"; then
        echo "the build failed with #include \"$include\", but not saying '$expected':" >&2
        echo "$output" >&2
        exit 1
    fi
    echo "#include \"$include\" in src/tile fails the build: $expected"
}
# Beside the including file first: without the rule, this would build.
planted ../runtime/entry.h kestrova_tile "#include \"../runtime/entry.h\" climbs out of its folder"
planted ../platform/posix/handles.h kestrova_tile "#include \"../platform/posix/handles.h\" climbs out of its folder"
# Through the view: a layer above the platform sees its public headers only,
# and the tile layer none of the run-time's but its console and messages.
# The rule names itself, whatever form the include takes.
rule="is not among the headers the kestrova_tile layer may include"
planted platform/posix/handles.h kestrova_tile "#include \"platform/posix/handles.h\" $rule"
planted runtime/entry.h kestrova_tile "#include \"runtime/entry.h\" $rule"
planted runtime/command_line.h kestrova_tile "#include \"runtime/command_line.h\" $rule"

# And the tile layer as it is builds.
printf '%s\n' "$original" >"$victim"
cmake --build "$copy/b" --target kestrova_tile >/dev/null
echo "the tile layer as it is builds"
