#!/usr/bin/env bash
# CPU time and wake-ups of krx45d while it polls the simulated meter, against
# mbpoll polling the same meter for the same three input registers at the
# same rate, both measured in this one run over the same seconds: CPU time
# as the time on a processor of all its threads (/proc/<pid>/task/*/schedstat),
# wake-ups as their voluntary and involuntary context switches
# (/proc/<pid>/task/*/status).
#
# Usage: cpu_vs_mbpoll.sh [KRX45D [KRX45D_METER [SECONDS [BARE_WINDOW [LOOPBACK_FLOOR]]]]]
#   defaults: build/krx45d, build/tools/meter/krx45d-meter, 20,
#   build/bench/startup/bench-bare-window, build/bench/polling/bench-loopback-floor
# Goal: krx45d under 2 % of one core and within 1.5 x mbpoll's CPU time.
# A bare Qt window that wakes as often as the program (twice a cycle: the
# reply's wait, then the cycle's timer) and does nothing else shows what any
# program on the toolkit's event loop costs at the least, in the same run.
# A third run of krx45d publishes every reading to a mosquitto broker of the
# script's own on 127.0.0.1 (--mqtt); goal: at most 10 % more CPU time than
# the same run without. The floor of that: a client with no library sending
# the same messages to the same broker, each at once or two at a time.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/krx45d}")
meter=$(realpath "${2:-$here/build/tools/meter/krx45d-meter}")
seconds=${3:-20}
bare_window=$(realpath "${4:-$here/build/bench/startup/bench-bare-window}")
floor=$(realpath "${5:-$here/build/bench/polling/bench-loopback-floor}")
# Init.ini 9/8/10/100: COM9 at 19200 baud; a cycle is the 100 ms wait plus
# the 100 ms interval, so mbpoll polls every 200 ms as well.
cycle_ms=100
period_ms=$((100 + cycle_ms))

source "$(dirname "$0")/../scratch.sh"
start_scratch "$cycle_ms"

# The meter reads commands from a fifo held open here: a second run of
# krx45d shows a constant reading, which leaves out the cost of repainting.
mkfifo "$work/meter.in"
"$meter" --port COM9 --log "$work/meter.log" < "$work/meter.in" &
pids+=($!)
exec 4> "$work/meter.in"
port=$XDG_CONFIG_HOME/krx45d/ports/COM9
wait_for_port
start_display

# Processor time in nanoseconds, summed over the threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%d\n", n }'; }
# The same of the threads besides the first that carry the program's own
# name: the publisher's thread (Qt names its threads).
side_cpu_ns() {
  local task
  for task in /proc/"$1"/task/*; do
    if [ "${task##*/}" != "$1" ] && [ "$(cat "$task/comm")" = krx45d ]; then cat "$task/schedstat" 2>/dev/null || true; fi
  done | awk '{ n += $1 } END { printf "%d\n", n }'
}
# Wake-ups: the voluntary and involuntary context switches of every thread.
wake_ups() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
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
  local cpu0 requests0 wakes0 side0
  cpu0=$(cpu_ns "$pid"); requests0=$(requests); wakes0=$(wake_ups "$pid"); side0=$(side_cpu_ns "$pid")
  sleep "$seconds"
  local cpu1 requests1 wakes1 side1
  cpu1=$(cpu_ns "$pid"); requests1=$(requests); wakes1=$(wake_ups "$pid"); side1=$(side_cpu_ns "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  local cpu_ms=$(( (cpu1 - cpu0) / 1000000 ))
  echo "$name $cpu_ms $((requests1 - requests0)) $((wakes1 - wakes0)) $(( (side1 - side0) / 100000 ))"
}

# The broker at a free port: a port taken already makes it end at once.
start_broker() {
  for _ in $(seq 20); do
    broker_port=$((20000 + RANDOM % 30000))
    printf 'listener %d 127.0.0.1\nallow_anonymous true\nuser %s\n' "$broker_port" "$(id -un)" > "$work/broker.conf"
    /usr/sbin/mosquitto -c "$work/broker.conf" > "$work/broker.log" 2>&1 &
    broker_pid=$!
    pids+=("$broker_pid")
    sleep 0.3
    kill -0 "$broker_pid" 2>/dev/null && return 0
  done
  echo "the broker did not start" >&2
  exit 1
}
start_broker
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'krx45d/#' > "$work/received" &
pids+=($!)

# The pty takes one program at a time: the pollers run one after the other.
krx=$(measure krx45d simulate "$program")
steady=$(measure krx45d-steady 654 "$program")
publishing=$(measure krx45d-mqtt simulate "$program" --mqtt "mqtt://127.0.0.1:$broker_port" --mqtt-node bench)
published=$(measure krx45d-steady-mqtt 654 "$program" --mqtt "mqtt://127.0.0.1:$broker_port" --mqtt-node bench)
floor_each=$("$floor" "$broker_port" "$seconds" each)
floor_held=$("$floor" "$broker_port" "$seconds" held)
echo simulate >&4
sleep 0.5
bare=$(measure bare-window none "$bare_window" --tick $((period_ms / 2)))
mb=$(measure mbpoll none mbpoll -m rtu -a 10 -b 19200 -d 8 -s 1 -P none -t 3 -r 1 -c 3 -l "$period_ms" "$port")

read -r _ krx_ms krx_requests krx_wakes <<< "$krx"
read -r _ steady_ms steady_requests steady_wakes <<< "$steady"
read -r _ mb_ms mb_requests mb_wakes <<< "$mb"
read -r _ bare_ms bare_requests bare_wakes <<< "$bare"
read -r _ pub_ms pub_requests pub_wakes pub_side <<< "$published"
read -r _ pubk_ms pubk_requests pubk_wakes pubk_side <<< "$publishing"
read -r _ fe_ms fe_sent fe_wakes <<< "$floor_each"
read -r _ fh_ms fh_sent fh_wakes <<< "$floor_held"
awk -v s="$seconds" -v k="$krx_ms" -v kr="$krx_requests" -v kw="$krx_wakes" \
    -v c="$steady_ms" -v cr="$steady_requests" -v cw="$steady_wakes" \
    -v m="$mb_ms" -v mr="$mb_requests" -v mw="$mb_wakes" \
    -v b="$bare_ms" -v br="$bare_requests" -v bw="$bare_wakes" \
    -v p="$pub_ms" -v pr="$pub_requests" -v pw="$pub_wakes" \
    -v q="$pubk_ms" -v qr="$pubk_requests" -v qw="$pubk_wakes" \
    -v ps="$pub_side" -v qs="$pubk_side" -v fe="$fe_ms" -v fes="$fe_sent" -v few="$fe_wakes" -v fh="$fh_ms" -v fhs="$fh_sent" -v fhw="$fh_wakes" -v messages="$(grep -c . "$work/received")" '
function row(name, ms, requests, wakes) {
  printf "  %-26s CPU %5d ms (%.2f %% of one core)  %6.1f wake-ups/s  %d requests\n", name, ms, ms / (s * 10.0), wakes / s, requests
}
function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
BEGIN {
  printf "over %d s:\n", s
  row("krx45d, lifelike level", k, kr, kw)
  row("krx45d, constant reading", c, cr, cw)
  row("krx45d, lifelike, --mqtt", q, qr, qw)
  row("krx45d, constant, --mqtt", p, pr, pw)
  row("mbpoll", m, mr, mw)
  row("bare Qt window, same wakes", b, br, bw)
  printf "  ratio to mbpoll, CPU: %s (lifelike), %s (constant)", ratio(k, m), ratio(c, m)
  printf "\n  ratio to mbpoll, wake-ups: %s (lifelike), %s (constant)\n", ratio(kw, mw), ratio(cw, mw)
  printf "  ratio to the bare Qt window, CPU: %s (constant); the bare window to mbpoll: %s\n", ratio(c, b), ratio(b, m)
  printf "  ratio lifelike to constant: CPU %s, wake-ups %s\n", ratio(k, c), ratio(kw, cw)
  printf "  ratio with --mqtt to without, CPU: %s (lifelike), %s (constant); %d messages received\n", ratio(q, k), ratio(p, c), messages
  printf "  of which the publishing thread: %.1f ms (lifelike), %.1f ms (constant)\n", qs / 10, ps / 10
  printf "  floor of publishing alone (no library), CPU: %.1f ms for %d readings each sent at once (%.1f wake-ups/s), %.1f ms for %d sent two at a time (%.1f wake-ups/s)\n", fe, fes, few / s, fh, fhs, fhw / s
  # The publishing thread holds readings for a quarter second and sends what
  # came meanwhile: its cost per reading against the floor sending two at a time.
  pe = pr > 0 ? ps / 10 / pr : 0; fl = fhs > 0 ? fh / fhs : 0
  printf "  publishing per reading (constant): %.3f ms; the floor, two at a time: %.3f ms; ratio %s\n", pe, fl, ratio(pe, fl)
  printf "  goal: under 2 %% of one core and within 1.5 x mbpoll; publishing per reading at most 1.5 x the floor\n"
}'
