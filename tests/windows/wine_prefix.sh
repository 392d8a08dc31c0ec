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

# A wine server ends 3 seconds after its last program by default; a program
# that starts just then, or two that start it at once, can find it gone
# ("wine client error:0: recvmsg: Connection reset by peer"), and the test
# fails for wine's sake. The suite's server lasts 5 minutes without a
# program instead. Once the prefix exists: a server already running is
# either a short one (the prefix's first start), which ends within seconds
# and is then replaced, or one that lasts (an earlier run's), which is kept.
# The 32-bit runner's holder starts its own.
lasting_server() {  # uid, then how to run a command as that user in the prefix
    [ -z "${KESTROVA_RUNNER_USER_VARIABLE:-}" ] || return 0
    local uid=$1 tries
    shift
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        if pgrep -u "$uid" -f 'wineserver.* -p300' >/dev/null; then
            return 0
        fi
        "$@" wineserver -p300 >/dev/null 2>&1 </dev/null && return 0
        sleep 1
    done
}

"${wine[@]}" cmd /c exit >/dev/null 2>&1 </dev/null || { echo "wine cannot start" >&2; exit 1; }
lasting_server "$(id -u)" env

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
    lasting_server 65534 as_nobody env HOME="$prefix" WINEPREFIX="$prefix"
fi
echo "wine is ready"
