#!/usr/bin/env bash
# One Wine session for a test run: a prefix inside the build tree and one
# persistent wineserver for it, so that each test case only starts the
# host program. Every Wine program of the tests and the benchmark runs
# through this script, in the one Wine environment set below.
#
#   wine-session.sh start PREFIX_DIR PID_FILE [win32|win64]
#   wine-session.sh stop  PREFIX_DIR PID_FILE [win32|win64]
#   wine-session.sh run   PREFIX_DIR win32|win64 PROGRAM [ARGS...]
#
# start creates the prefix when it is missing and leaves the server running
# (its id in PID_FILE); stop ends that server and the Wine processes of the
# prefix, and waits for the server to be gone; run executes PROGRAM (wine,
# with the Windows program and its arguments) in the prefix's environment.
set -euo pipefail

action=$1
export WINEPREFIX=$2
# The Wine environment: the prefix's architecture, no debug channels, no
# .NET or HTML engine to install, and no display.
wine_environment() {
    export WINEARCH=${1:-win32} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
}

if [ "$action" = run ]; then
    wine_environment "$3"
    shift 3
    exec "$@"
fi

pid_file=$3
wine_environment "${4:-win32}"

alive() { [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; }

# The server listens once its socket exists: <tmp>/<the folder named in the
# prefix's "wineserver" file>/server-<device>-<inode of the prefix>/socket.
listening() {
    local dir id
    [ -s "$WINEPREFIX/wineserver" ] || return 1
    dir=$(cat "$WINEPREFIX/wineserver")
    id=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
    [ -S "${TMPDIR:-/tmp}/$dir/$id/socket" ]
}

case "$action" in
start)
    if alive; then
        exit 0
    fi
    mkdir -p "$WINEPREFIX"
    setsid wineserver -f -p </dev/null >"$WINEPREFIX.server.log" 2>&1 &
    echo $! >"$pid_file"
    # A Wine program started before the server listens starts a server of
    # its own, and ours then exits quietly: wait for ours first.
    for _ in $(seq 100); do
        listening && break
        alive || break
        sleep 0.1
    done
    # Creates or updates the prefix on this server; quick when it is current.
    wineboot -i >"$WINEPREFIX.boot.log" 2>&1
    if ! alive; then
        echo "wineserver did not stay up; see $WINEPREFIX.server.log" >&2
        exit 1
    fi
    ;;
stop)
    if ! alive; then
        rm -f "$pid_file"
        exit 0
    fi
    pid=$(cat "$pid_file")
    # Asks this prefix's server (ours) to end its Wine processes and exit.
    wineserver -k || kill -TERM "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
    fi
    rm -f "$pid_file"
    ;;
*)
    echo "usage: $0 start|stop PREFIX_DIR PID_FILE [win32|win64], or run PREFIX_DIR win32|win64 PROGRAM [ARGS...]" >&2
    exit 2
    ;;
esac
