#!/usr/bin/env bash
# Makes sure the wine prefixes the Windows suite runs in exist before the
# tests start in parallel: the first start of wine in a new prefix takes
# seconds and must not happen in several tests at once.
#   KESTROVA_WINE                      the command that starts a Windows
#                                      program (wine when unset)
#   WINEPREFIX                         the prefix for runs as the caller
#                                      (wine's own default when unset)
#   KESTROVA_UNPRIVILEGED_WINEPREFIX   when the tests run as root: a prefix
#                                      owned by nobody, for runs as nobody
#   KESTROVA_RUNNER_USER_VARIABLE      when set, the runner KESTROVA_WINE
#                                      runs wine as nobody itself when this
#                                      variable says 65534
set -euo pipefail
export WINEDEBUG=-all
# No prompts to install .NET or a browser engine into a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
read -r -a wine <<<"${KESTROVA_WINE:-wine}"

as_nobody() {
    if [ -n "${KESTROVA_RUNNER_USER_VARIABLE:-}" ]; then
        env "$KESTROVA_RUNNER_USER_VARIABLE=65534" "$@"
    else
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    fi
}

"${wine[@]}" cmd /c exit >/dev/null 2>&1 </dev/null || { echo "wine cannot start" >&2; exit 1; }

if [ "$(id -u)" = 0 ] && [ -n "${KESTROVA_UNPRIVILEGED_WINEPREFIX:-}" ]; then
    prefix=$KESTROVA_UNPRIVILEGED_WINEPREFIX
    mkdir -p "$prefix"
    chown 65534:65534 "$prefix"
    # nobody must be able to reach the prefix through every directory above it.
    dir=$(dirname "$prefix")
    while [ "$dir" != / ]; do
        if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$dir"; then
            echo "nobody cannot enter $dir, so cannot use $prefix" >&2
            exit 1
        fi
        dir=$(dirname "$dir")
    done
    as_nobody env HOME="$prefix" WINEPREFIX="$prefix" "${wine[@]}" cmd /c exit \
        >/dev/null 2>&1 </dev/null || { echo "wine cannot start as nobody in $prefix" >&2; exit 1; }
fi
echo "wine is ready"
