# The project's version, from the one place it is set: project() in
# CMakeLists.txt. Sourced by the release scripts.
project_version() {
    local version
    version=$(sed -n 's/^project(kestrova VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
    [ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; return 1; }
    echo "$version"
}
