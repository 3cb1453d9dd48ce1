#!/usr/bin/env bash
# Start-up of the program and of a bare Qt window, both under one Xvfb server
# of its own, with the simulated meter sending one reading (65.4) for the
# first-reading figure; and the program with --mqtt to a listener that never
# answers, against the program without.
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

# A listener on 127.0.0.1 that takes connections and never answers, and the
# program started with --mqtt to it.
for _ in $(seq 20); do
  silent_port=$((20000 + RANDOM % 30000))
  socat "TCP-LISTEN:$silent_port,bind=127.0.0.1,reuseaddr,fork" EXEC:"sleep 3600" > /dev/null 2>&1 &
  silent=$!
  sleep 0.2
  kill -0 "$silent" 2>/dev/null && break
done
pids+=("$silent")
printf '#!/bin/sh\nexec "%s" --mqtt mqtt://127.0.0.1:%d --mqtt-node bench\n' "$(realpath "$program")" "$silent_port" \
  > "$work/krx45d-silent-broker"
chmod +x "$work/krx45d-silent-broker"

# Every program on the event dispatcher the program itself uses.
export QT_NO_GLIB=1
"$measure" "$runs" "$bare" "$program" "$work/run" "$work/krx45d-silent-broker"
