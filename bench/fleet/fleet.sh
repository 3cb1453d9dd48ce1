#!/usr/bin/env bash
# A fleet on one machine: INSTANCES programs with --no-window, each polling a
# simulated meter on a pseudo-terminal of its own at the default cycle and
# publishing to one mosquitto broker on 127.0.0.1 for SECONDS. At the end every
# program ends cleanly and the subscriber's readings, node by node, must be
# exactly the lines of that program's log: none lost, none twice, in order.
# Prints the processor time per instance (all threads, /proc/<pid>/task/*/
# schedstat) over the measured seconds and the broker's.
#
# Usage: fleet.sh [KRX45D [KRX45D_METER [INSTANCES [SECONDS]]]]
#   defaults: build/krx45d, build/tools/meter/krx45d-meter, 50, 60
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/krx45d}")
meter=$(realpath "${2:-$here/build/tools/meter/krx45d-meter}")
instances=${3:-50}
seconds=${4:-60}

pids=()
work=$(mktemp -d /tmp/krx45d-fleet-XXXXXX)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n }'; }

# The broker at a free port: a port taken already makes it end at once.
for _ in $(seq 20); do
  broker_port=$((20000 + RANDOM % 30000))
  printf 'listener %d 127.0.0.1\nallow_anonymous true\nuser %s\nmax_queued_messages 0\n' \
    "$broker_port" "$(id -un)" > "$work/broker.conf"
  /usr/sbin/mosquitto -c "$work/broker.conf" > "$work/broker.log" 2>&1 &
  broker=$!
  sleep 0.3
  kill -0 "$broker" 2>/dev/null && break
done
pids+=("$broker")
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -q 1 -v -t 'krx45d/#' > "$work/received" &
subscriber=$!
pids+=("$subscriber")

# Each instance: its own ports folder with the meter's COM9, and its own
# working folder with the default Init.ini (COM9, 19200 baud, 100 ms).
programs=()
for i in $(seq "$instances"); do
  mkdir -p "$work/$i/config" "$work/$i/run"
  XDG_CONFIG_HOME=$work/$i/config "$meter" --port COM9 --log /dev/null < /dev/null > /dev/null 2>&1 &
  pids+=($!)
done
for i in $(seq "$instances"); do
  for _ in $(seq 200); do [ -L "$work/$i/config/krx45d/ports/COM9" ] && break; sleep 0.05; done
  ( cd "$work/$i/run" && XDG_CONFIG_HOME=$work/$i/config exec env -u DISPLAY -u WAYLAND_DISPLAY "$program" \
      --no-window --log readings.csv --mqtt "mqtt://127.0.0.1:$broker_port" --mqtt-node "node-$i" \
      > /dev/null 2> "$work/$i/err" ) &
  programs+=($!)
  pids+=($!)
done

sleep 3
declare -A cpu0
for pid in "${programs[@]}"; do cpu0[$pid]=$(cpu_ns "$pid"); done
broker0=$(cpu_ns "$broker")
sleep "$seconds"
total=0
for pid in "${programs[@]}"; do total=$((total + $(cpu_ns "$pid") - cpu0[$pid])); done
broker_ns=$(( $(cpu_ns "$broker") - broker0 ))

for pid in "${programs[@]}"; do kill -TERM "$pid"; done
for pid in "${programs[@]}"; do wait "$pid" 2>/dev/null || true; done
# Every program said "offline" at its end, after its last reading.
for _ in $(seq 200); do
  [ "$(grep -c '/status offline$' "$work/received" || true)" -ge "$instances" ] && break
  sleep 0.1
done

logged=0; received=0; differing=0
for i in $(seq "$instances"); do
  tail -n +2 "$work/$i/run/readings.csv" | cut -d, -f3 > "$work/$i/logged"
  grep "^krx45d/node-$i/COM9/reading " "$work/received" | sed 's/.*"register":\([0-9]*\).*/\1/' > "$work/$i/got" || true
  logged=$((logged + $(wc -l < "$work/$i/logged")))
  received=$((received + $(wc -l < "$work/$i/got")))
  cmp -s "$work/$i/logged" "$work/$i/got" || differing=$((differing + 1))
done

awk -v n="$instances" -v s="$seconds" -v t="$total" -v b="$broker_ns" -v l="$logged" -v r="$received" \
    -v d="$differing" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "%d instances over %d s (load %s):\n", n, s, load
  printf "  readings logged %d, received %d; instances whose readings differ from their log: %d\n", l, r, d
  printf "  CPU per instance %.0f ms (%.2f %% of one core)\n", t / n / 1e6, t / n / 1e7 / s
  printf "  broker CPU %.0f ms (%.2f %% of one core)\n", b / 1e6, b / 1e7 / s
}'
[ "$differing" -eq 0 ] && [ "$logged" -gt 0 ]
