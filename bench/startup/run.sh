#!/usr/bin/env bash
# Start-up of the program and of a bare Qt window, both under one Xvfb server
# of its own, with the simulated meter sending one reading (65.4) for the
# first-reading figure.
# Usage: run.sh MEASURE BARE-WINDOW PROGRAM METER [RUNS]
set -euo pipefail
measure=$1 bare=$2 program=$3 meter=$4 runs=${5:-21}

source "$(dirname "$0")/../scratch.sh"

# The program's folder holds its Init.ini (the defaults: COM9, 19200 baud);
# its ports folder holds the meter's COM9.
start_scratch 100
"$meter" --port COM9 --values 654 --while-pid $$ < /dev/null > /dev/null 2>&1 &
pids+=($!)
wait_for_port
start_display

# Both programs on the event dispatcher the program itself uses.
export QT_NO_GLIB=1
"$measure" "$runs" "$bare" "$program" "$work/run"
