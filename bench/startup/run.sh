#!/usr/bin/env bash
# Start-up of the program, of the stand-in with all 42 pictures shown and of
# a bare Qt window, all under one Xvfb server of its own, with the simulated meter
# sending one reading (65.4) for the first-reading figure.
# Usage: run.sh MEASURE BARE-WINDOW PROGRAM PICTURES-WINDOW METER [RUNS]
set -euo pipefail
measure=$1 bare=$2 program=$3 pictures=$4 meter=$5 runs=${6:-21}

work=$(mktemp -d /tmp/krx45d-startup-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program's folder holds its Init.ini (the defaults: COM9, 19200 baud);
# its ports folder holds the meter's COM9.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$work/run" && mkdir -m 700 "$work/runtime"
printf '9\r\n8\r\n10\r\n100\r\n' > "$work/run/Init.ini"
"$meter" --port COM9 --values 654 --while-pid $$ < /dev/null > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -L "$XDG_CONFIG_HOME/krx45d/ports/COM9" ] && break; sleep 0.05; done

# A display of its own: the server picks a free number and tells it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")

# Every program on the event dispatcher the program itself uses.
export QT_NO_GLIB=1
"$measure" "$runs" "$bare" "$program" "$pictures" "$work/run"
