#!/usr/bin/env bash
# Makes sure the wine prefixes the Windows suite runs in exist before the
# tests start in parallel: the first start of wine in a new prefix takes
# seconds and must not happen in several tests at once. With --stop, ends
# the wine servers it started (the suite's cleanup).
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
# fails for wine's sake. And the server, with wine's own system processes
# (services.exe and the rest), lives on after the program that started it,
# holding that program's standard output and error: started by a test's
# run, they hold the test's output, and ctest waits for them to end, idle.
# So the suite's server is started here, with no output, and stays until the
# suite's cleanup (--stop) ends it; the system processes are started under
# it from here too, so that no test's run starts them. Whatever server the
# prefix had (its first start's, an earlier run's) is ended first. The
# 32-bit runner's holder starts its own.
persistent_server() {  # how to run a command as the user in the prefix
    [ -z "${KESTROVA_RUNNER_USER_VARIABLE:-}" ] || return 0
    local tries
    "$@" wineserver -k >/dev/null 2>&1 </dev/null || true
    for tries in $(seq 20); do
        # Fails while the server it replaces still holds the prefix.
        "$@" wineserver -p >/dev/null 2>&1 </dev/null && break
        sleep 0.5
    done
    "$@" "${wine[@]}" cmd /c exit >/dev/null 2>&1 </dev/null
}

# Ends the servers persistent_server started, and so wine's system processes.
if [ "${1:-}" = --stop ]; then
    [ -z "${KESTROVA_RUNNER_USER_VARIABLE:-}" ] || exit 0
    wineserver -k >/dev/null 2>&1 </dev/null || true
    prefix=${KESTROVA_UNPRIVILEGED_WINEPREFIX:-}
    if [ "$(id -u)" = 0 ] && [ -n "$prefix" ] && [ -d "$prefix" ]; then
        as_nobody env HOME="$prefix" WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
    fi
    exit 0
fi

"${wine[@]}" cmd /c exit >/dev/null 2>&1 </dev/null || { echo "wine cannot start" >&2; exit 1; }
persistent_server env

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
    persistent_server as_nobody env HOME="$prefix" WINEPREFIX="$prefix"
fi
echo "wine is ready"
