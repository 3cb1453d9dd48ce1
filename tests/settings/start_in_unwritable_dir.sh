#!/usr/bin/env bash
# Start-up in a working directory where Init.ini is missing and cannot be
# created (the directory is removed after the program is started in it): one
# error box and no main window; answering the box ends the process with
# status 1 and one line on standard error that says why.
set -euo pipefail

program=$(realpath "$1")
work=$(mktemp -d)
server=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to the given number of tenths of a second for a command to succeed.
wait_for() {
    local tenths=$1; shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Both children die with this script even when it is killed with -9 and
# its trap never runs. Without -noreset the server resets whenever its last
# client leaves, as each xdotool below does, and turns away a program that
# connects during the reset.
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
server=$!
wait_for 100 test -s "$work/display" || fail "no X server"
export DISPLAY=":$(cat "$work/display")"

mkdir "$work/gone"
(cd "$work/gone" && rmdir "$work/gone" && exec setpriv --pdeathsig KILL env QT_QPA_PLATFORM=xcb "$program" 2>"$work/err") &
app=$!

visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null; }
# Says whether the program is still running or how it ended, for a failure.
program_state() {
    if kill -0 "$app" 2>/dev/null; then echo "the program is still running"; return; fi
    local status=0
    wait "$app" || status=$?
    app=
    echo "the program ended with status $status"
}
wait_for 200 visible_windows >/dev/null || fail "no box came up; $(program_state)"
windows=$(visible_windows)
[ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "more than one window: $windows"
box=$windows
title=$(xdotool getwindowname "$box")
[ "$title" != "KRX45D Standalone" ] || fail "the main window came up"
[ "$title" = "krx45d" ] || fail "unexpected window '$title'"

xdotool windowfocus --sync "$box" key Return
ended() { [[ "$(ps -o stat= -p "$app")" != [^Z]* ]]; }
wait_for 100 ended || fail "the process went on after the box"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 1 ] || fail "exit status $status"
said=$(grep '^krx45d: ' "$work/err" || true)
[ "$(echo "$said" | grep -c .)" -eq 1 ] || fail "not one line on standard error: $(cat "$work/err")"
[[ "$said" == "krx45d: cannot start: Cannot create file "*Init.ini* ]] || fail "unexpected line: $said"
[[ "$said" != *//Init.ini* ]] || fail "the path has a doubled separator: $said"
echo "error box shown, no window, process ended with status 1: $said"
