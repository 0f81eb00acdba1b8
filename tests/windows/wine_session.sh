#!/usr/bin/env bash
# One Wine prefix for one test run:
#   wine_session.sh STATE WINE start           a fresh prefix in a temporary folder, booted
#   wine_session.sh STATE WINE run PROGRAM ARGS  runs a Windows program in it; an argument
#                                              winpath:FILE is passed as FILE's Windows path
#   wine_session.sh STATE WINE stop            ends Wine and removes the prefix
# STATE is a folder of the build tree that remembers the prefix; WINE the loader.
set -euo pipefail

state=$1 wine=$2 action=$3
shift 3
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers in a fresh prefix
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

case "$action" in
start)
    mkdir -p "$state"
    if [ -f "$state/prefix" ]; then "$0" "$state" "$wine" stop; fi
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/zorqlt-wine.XXXXXX")
    echo "$prefix" >"$state/prefix"
    export WINEPREFIX=$prefix
    # Wine's daemons outlive this script: they must hold no descriptor of the
    # caller (CTest waits until its output pipes close), so they start from a
    # subshell that has only its log.
    if ! (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
        done
        exec </dev/null >"$state/start.log" 2>&1
        "$wine" wineboot -i
        "$wineserver" -w
        "$wineserver" -p  # kept running for the whole session: programs start quickly
    ); then
        cat "$state/start.log"
        exit 1
    fi
    ;;
run)
    export WINEPREFIX
    WINEPREFIX=$(cat "$state/prefix")
    args=()
    for arg in "$@"; do
        if [[ $arg == winpath:* ]]; then
            file=$(readlink -f "${arg#winpath:}")
            arg="Z:${file//\//\\}"
        fi
        args+=("$arg")
    done
    # Through a file: Wine's daemons, which a program may start, inherit its
    # output, and must not hold the caller's pipes.
    output=$(mktemp "$state/output.XXXXXX")
    errors=$(mktemp "$state/errors.XXXXXX")
    status=0
    "$wine" "${args[@]}" </dev/null >"$output" 2>"$errors" || status=$?
    cat "$output"
    cat "$errors" >&2
    rm -f "$output" "$errors"
    exit "$status"
    ;;
stop)
    [ -f "$state/prefix" ] || exit 0
    export WINEPREFIX
    WINEPREFIX=$(cat "$state/prefix")
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    case "$WINEPREFIX" in
    */zorqlt-wine.*) rm -rf "$WINEPREFIX" ;;
    esac
    rm -f "$state/prefix"
    ;;
*)
    echo "wine_session.sh: unknown action $action" >&2
    exit 2
    ;;
esac
