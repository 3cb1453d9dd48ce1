#!/usr/bin/env bash
# CPU time of krx45d while it polls the simulated meter, against mbpoll polling
# the same meter for the same three input registers at the same rate, both
# measured in this one run from /proc/<pid>/stat (utime + stime).
#
# Usage: cpu_vs_mbpoll.sh [KRX45D [KRX45D_METER [SECONDS]]]
#   defaults: build/krx45d, build/tools/meter/krx45d-meter, 20
# Goal: krx45d under 2 % of one core and within 1.5 x mbpoll's CPU time.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/krx45d}")
meter=$(realpath "${2:-$here/build/tools/meter/krx45d-meter}")
seconds=${3:-20}
# Init.ini 9/8/10/100: COM9 at 19200 baud; a cycle is the 100 ms wait plus
# the 100 ms interval, so mbpoll polls every 200 ms as well.
cycle_ms=100
period_ms=$((100 + cycle_ms))

work=$(mktemp -d /tmp/krx45d-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/run"
printf '9\r\n8\r\n10\r\n%d\r\n' "$cycle_ms" > "$work/run/Init.ini"

# The meter reads commands from a fifo held open here: a second run of
# krx45d shows a constant reading, which leaves out the cost of repainting.
mkfifo "$work/meter.in"
"$meter" --port COM9 --log "$work/meter.log" < "$work/meter.in" &
pids+=($!)
exec 4> "$work/meter.in"
port=$XDG_CONFIG_HOME/krx45d/ports/COM9
for _ in $(seq 100); do [ -L "$port" ] && break; sleep 0.05; done

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")

clock_ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
requests() { grep -c '^request ' "$work/meter.log" || true; }

# Shows every digit picture once (units 0 ... 9 on the right, tens 0 ... 9
# with the point in the middle): a picture is decoded the first time it is
# drawn, and the measured seconds are to hold steady polling only.
warm_up() {
  for value in 300 311 322 333 344 355 366 377 388 399; do
    echo "$value" >&4
    sleep 0.25
  done
}

# Runs a poller; the program first shows every digit and then the meter
# takes LEVEL ("simulate" or a value). After a settling second, measures its
# CPU time and the requests the meter received over the measured seconds.
measure() {
  local name=$1 level=$2; shift 2
  ( cd "$work/run" && exec "$@" > /dev/null 2>&1 ) &
  local pid=$!
  pids+=("$pid")
  if [ "$level" != none ]; then
    sleep 1
    warm_up
    echo "$level" >&4
  fi
  sleep 1
  local ticks0 requests0
  ticks0=$(cpu_ticks "$pid"); requests0=$(requests)
  sleep "$seconds"
  local ticks1 requests1
  ticks1=$(cpu_ticks "$pid"); requests1=$(requests)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  local cpu_ms=$(( (ticks1 - ticks0) * 1000 / clock_ticks ))
  echo "$name $cpu_ms $((requests1 - requests0))"
}

# The pty takes one program at a time: the pollers run one after the other.
krx=$(measure krx45d simulate "$program")
steady=$(measure krx45d-steady 654 "$program")
echo simulate >&4
sleep 0.5
mb=$(measure mbpoll none mbpoll -m rtu -a 10 -b 19200 -d 8 -s 1 -P none -t 3 -r 1 -c 3 -l "$period_ms" "$port")

read -r _ krx_ms krx_requests <<< "$krx"
read -r _ steady_ms steady_requests <<< "$steady"
read -r _ mb_ms mb_requests <<< "$mb"
awk -v s="$seconds" -v k="$krx_ms" -v kr="$krx_requests" -v c="$steady_ms" -v cr="$steady_requests" \
    -v m="$mb_ms" -v mr="$mb_requests" 'BEGIN {
  printf "over %d s:\n", s
  printf "  krx45d, lifelike level    CPU %5d ms  (%.2f %% of one core)  %d requests\n", k, k / (s * 10.0), kr
  printf "  krx45d, constant reading  CPU %5d ms  (%.2f %% of one core)  %d requests\n", c, c / (s * 10.0), cr
  printf "  mbpoll                    CPU %5d ms  (%.2f %% of one core)  %d requests\n", m, m / (s * 10.0), mr
  if (m > 0) printf "  ratio to mbpoll: %.2f (lifelike), %.2f (constant)\n", k / m, c / m
  else printf "  ratio to mbpoll: mbpoll used less than one clock tick\n"
  printf "  goal: under 2 %% of one core and within 1.5 x mbpoll\n"
}'
