# Sourced by the cross-build scripts: cross_build DIRECTORY TOOLCHAIN [CMAKE ARGS...]
# configures (the toolchain only when the directory is first made, as CMake
# wants) and builds one cross build.
cross_build() {
    local directory=$1 toolchain=$2
    shift 2
    local chosen=()
    [ -f "$directory/CMakeCache.txt" ] || chosen=(--toolchain "$toolchain")
    cmake -S . -B "$directory" "${chosen[@]}" "$@"
    cmake --build "$directory" -j"$(nproc 2>/dev/null || echo 2)"
}
