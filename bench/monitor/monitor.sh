#!/usr/bin/env bash
# krx45d-monitor against what the wire allows, against the readout's memory
# and against mbpoll's processor time, all in this one run:
#
# The wire: 16 meters on one simulated line at 19200 baud whose bytes take
# their time (krx45d-meter --line), polled as often as the line allows.
# Readings per second against the wire's own bound: each transaction holds
# the 8-byte request and the 11-byte reply at 10 bits a character, the
# meter's turnaround and the silent interval of 3.5 characters before the
# next request. Goal: at least 90 % of the bound.
#
# The turnaround is measured, not assumed: both programs run once more for a
# few seconds under strace (--seccomp-bpf, so that only reads and writes
# stop), and for each request the time from the monitor's write of it to the
# meter's write of the reply's first byte, less the nine characters the wire
# takes for the request and that byte, is the meter's turnaround as the line
# sees it: its wake-up to the request and its delay in answering. The median
# goes into the bound; being traced adds its own stops, so it is an upper
# figure.
#
# Memory: one monitor with 32 meters (two lines of 8, four transparent
# gateways of 4) at a 1 s cycle, its resident set (VmRSS) and proportional
# set (Pss) beside one `krx45d --no-window` polling one meter.
# Goal: at most 10 MB resident.
#
# Processor: the processor time per reading of the monitor polling one meter
# every 200 ms, against mbpoll polling the same meter for the same three
# registers at the same rate (all threads, /proc/<pid>/task/*/schedstat).
# Goal: at most 1.5 x mbpoll's. Beside it, per reading of each: its wake-ups
# (voluntary context switches of all its threads, /proc) over the measured
# rounds, and its system calls, counted by strace -c in one round more.
# The same once more against a meter whose bytes take their time (--line),
# without a goal: there mbpoll wakes for each part of the reply as it comes,
# where on the instant line the whole reply is often there before it waits.
#
# Usage: monitor.sh [KRX45D_MONITOR [KRX45D_METER [KRX45D [SECONDS]]]]
#   defaults: build/monitor/krx45d-monitor, build/tools/meter/krx45d-meter,
#   build/krx45d, 20
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
monitor=$(realpath "${1:-$here/build/monitor/krx45d-monitor}")
meter=$(realpath "${2:-$here/build/tools/meter/krx45d-meter}")
readout=$(realpath "${3:-$here/build/krx45d}")
seconds=${4:-20}
rate=19200

source "$(dirname "$0")/../scratch.sh"
start_scratch 100

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%d\n", n }'; }
wakeups() { cat /proc/"$1"/task/*/status | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { print n }'; }
log_lines() { if [ -f "$1" ]; then wc -l < "$1"; else echo 0; fi; }
count() { grep -c "$1" "$2" || true; }
wait_for_file() { for _ in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "no $1" >&2; exit 1; }
kb_of() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
pss_kb() { awk '/^Pss:/ { n += $2 } END { print n }' "/proc/$1/smaps_rollup"; }

# stations FIRST COUNT: the meter's options for COUNT stations from FIRST on.
stations() {
  local s
  for s in $(seq "$1" $(($1 + $2 - 1))); do printf -- '--station %d --values %d ' "$s" $((400 + s)); done
}
# meters LINE FIRST COUNT CYCLE: the configuration's meters of one line.
meters() {
  local s
  for s in $(seq "$2" $(($2 + $3 - 1))); do
    printf '[meter %s-%d]\nline = %s\nstation = %d\ncycle = %d\n' "$1" "$s" "$1" "$s" "$4"
  done
}
start_monitor() {
  "$monitor" "$1" > /dev/null 2> "$work/monitor.err" &
  monitor_pid=$!
  pids+=("$monitor_pid")
}
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# --- The wire -----------------------------------------------------------
# shellcheck disable=SC2046
"$meter" --port COM5 --line --log "$work/wire-meter.log" $(stations 1 16) < /dev/null > /dev/null 2>&1 &
wire_meter=$!
pids+=("$wire_meter")
wait_for_file "$XDG_CONFIG_HOME/krx45d/ports/COM5"
{ printf '[log]\npath = %s\n[line bus]\ndevice = COM5\nrate = %d\n' "$work/wire.csv" "$rate"; meters bus 1 16 0; } > "$work/wire.ini"
start_monitor "$work/wire.ini"
sleep 2
wire0=$(log_lines "$work/wire.csv"); cpu0=$(cpu_ns "$monitor_pid")
sleep "$seconds"
wire1=$(log_lines "$work/wire.csv"); cpu1=$(cpu_ns "$monitor_pid")
stop "$monitor_pid"; stop "$wire_meter"
wire_readings=$((wire1 - wire0))
wrong=$(awk -F, 'NR > 1 { split($4, m, "-"); if ($3 != 400 + m[2]) n++ } END { print n + 0 }' "$work/wire.csv")

# The turnaround: the same line and monitor, traced.
traced=(strace -f --seccomp-bpf -ttt -xx -e "trace=read,write" -o)
# Ends the program that strace runs, and with it strace.
stop_traced() { kill "$(pgrep -P "$1")" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
# shellcheck disable=SC2046
"${traced[@]}" "$work/turn-meter.strace" "$meter" --port COM5 --line --log "$work/turn-meter.log" $(stations 1 16) \
  < /dev/null > /dev/null 2>&1 &
turn_meter=$!
pids+=("$turn_meter")
wait_for_file "$XDG_CONFIG_HOME/krx45d/ports/COM5"
"${traced[@]}" "$work/turn-monitor.strace" "$monitor" "$work/wire.ini" > /dev/null 2> "$work/turn-monitor.err" &
turn_monitor=$!
pids+=("$turn_monitor")
sleep 4
stop_traced "$turn_monitor"; stop_traced "$turn_meter"
# Merged in time order: the monitor's request out, the meter's read of it
# and its first write back on the same descriptor (not its event log).
turnaround=$(
  { sed 's/^/monitor /' "$work/turn-monitor.strace"; sed 's/^/meter /' "$work/turn-meter.strace"; } |
    sort -k3,3n |
    awk -v char_ms="$(awk -v r="$rate" 'BEGIN { print 10 * 1000 / r }')" '
      $1 == "monitor" && $4 ~ /^write\(/ && $0 ~ /"\\x[0-9a-f][0-9a-f]\\x04\\x00\\x00\\x00\\x03/ && $NF == 8 {
        sent = $3; state = 1; next
      }
      $1 == "meter" && state == 1 && $4 ~ /^read\(/ && $NF > 0 { fd = $4; sub(/^read\(/, "", fd); state = 2; next }
      $1 == "meter" && state == 2 && $4 == "write(" fd { printf "%.3f\n", ($3 - sent) * 1000 - 9 * char_ms; state = 0 }
    ' | sort -n | awk '{ t[NR] = $1 } END { if (NR) printf "%.3f %d\n", t[int((NR + 1) / 2)], NR; else print "0 0" }'
)
turnaround_ms=${turnaround% *}; turnaround_samples=${turnaround#* }

# --- Memory ---------------------------------------------------------------
# shellcheck disable=SC2046
for line in 1 2; do
  "$meter" --port COM$line --log "$work/mem-line$line.log" $(stations 1 8) < /dev/null > /dev/null 2>&1 &
  pids+=($!)
done
for gateway in 1 2 3 4; do
  "$meter" --gateway 0 --log "$work/mem-gw$gateway.log" $(stations 1 4) < /dev/null > /dev/null 2>&1 &
  pids+=($!)
done
{
  printf '[log]\npath = %s\n' "$work/memory.csv"
  for line in 1 2; do
    wait_for_file "$XDG_CONFIG_HOME/krx45d/ports/COM$line"
    printf '[line line%d]\ndevice = COM%d\nrate = %d\n' "$line" "$line" "$rate"
    meters "line$line" 1 8 1000
  done
  for gateway in 1 2 3 4; do
    wait_for_file "$work/mem-gw$gateway.log"
    for _ in $(seq 100); do grep -q '^listen gateway' "$work/mem-gw$gateway.log" && break; sleep 0.05; done
    port=$(awk '/^listen gateway/ { print $3 }' "$work/mem-gw$gateway.log")
    printf '[line gw%d]\ndevice = tcp://127.0.0.1:%d\nrate = %d\n' "$gateway" "$port" "$rate"
    meters "gw$gateway" 1 4 1000
  done
} > "$work/memory.ini"
start_monitor "$work/memory.ini"
sleep 5
monitor_rss=$(kb_of "$monitor_pid" VmRSS); monitor_pss=$(pss_kb "$monitor_pid"); monitor_threads=$(kb_of "$monitor_pid" Threads)
memory_meters=$(awk -F, 'NR > 1 { print $4 }' "$work/memory.csv" | sort -u | wc -l)
stop "$monitor_pid"

"$meter" --port COM9 --log "$work/readout-meter.log" < /dev/null > /dev/null 2>&1 &
pids+=($!)
wait_for_file "$XDG_CONFIG_HOME/krx45d/ports/COM9"
( cd "$work/run" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$readout" --no-window --log readout.csv > /dev/null 2>&1 ) &
readout_pid=$!
pids+=("$readout_pid")
sleep 5
readout_rss=$(kb_of "$readout_pid" VmRSS); readout_pss=$(pss_kb "$readout_pid")
stop "$readout_pid"

# --- Processor --------------------------------------------------------------
# measure NAME COMMAND...: processor time, wake-ups and replies of the meter
# whose log is $meter_log (COM9's by default) over the measured seconds. With TRACE set, strace -c counts its
# system calls instead (and its figures are not timed): "NAME calls replies".
measure() {
  local name=$1; shift
  "$@" > /dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  sleep 1
  local c0 w0 r0 c1 w1 r1
  local log=${meter_log:-$work/readout-meter.log}
  c0=$(cpu_ns "$pid"); w0=$(wakeups "$pid"); r0=$(count '^reply ' "$log")
  if [ -n "${TRACE:-}" ]; then
    timeout -s INT "$seconds" strace -c -f -o "$work/$name.calls" -p "$pid" 2>/dev/null || true
  else
    sleep "$seconds"
  fi
  c1=$(cpu_ns "$pid"); w1=$(wakeups "$pid"); r1=$(count '^reply ' "$log")
  stop "$pid"
  if [ -n "${TRACE:-}" ]; then
    echo "$name $(awk '$NF == "total" { print $4 }' "$work/$name.calls") $((r1 - r0))"
  else
    echo "$name $(( (c1 - c0) / 1000 )) $((r1 - r0)) $((w1 - w0))"
  fi
}
{ printf '[line bus]\ndevice = COM9\nrate = %d\n[meter hall]\nline = bus\nstation = 10\ncycle = 200\n' "$rate"; } > "$work/cpu.ini"
mbpoll_command=(mbpoll -m rtu -a 10 -b "$rate" -d 8 -s 1 -P none -t 3 -r 1 -c 3 -l 200
  "$XDG_CONFIG_HOME/krx45d/ports/COM9")
# The two take turns, three rounds of a third of the seconds each, so that
# a change of the machine's load meanwhile falls on both alike.
round_seconds=$(( (seconds + 2) / 3 ))
ours="krx45d-monitor 0 0 0"; theirs="mbpoll 0 0 0"
add() { echo "$1" "$2" | awk '{ print $1, $2 + $6, $3 + $7, $4 + $8 }'; }
for _ in 1 2 3; do
  ours=$(add "$ours" "$(seconds=$round_seconds measure krx45d-monitor "$monitor" "$work/cpu.ini")")
  theirs=$(add "$theirs" "$(seconds=$round_seconds measure mbpoll "${mbpoll_command[@]}")")
done
our_calls=$(TRACE=1 seconds=$round_seconds measure krx45d-monitor "$monitor" "$work/cpu.ini")
their_calls=$(TRACE=1 seconds=$round_seconds measure mbpoll "${mbpoll_command[@]}")

"$meter" --port COM8 --line --log "$work/line-meter.log" < /dev/null > /dev/null 2>&1 &
pids+=($!)
wait_for_file "$XDG_CONFIG_HOME/krx45d/ports/COM8"
sed 's/COM9/COM8/' "$work/cpu.ini" > "$work/cpu-line.ini"
line_ours="krx45d-monitor 0 0 0"; line_theirs="mbpoll 0 0 0"
for _ in 1 2 3; do
  line_ours=$(add "$line_ours" "$(meter_log=$work/line-meter.log seconds=$round_seconds \
    measure krx45d-monitor "$monitor" "$work/cpu-line.ini")")
  line_theirs=$(add "$line_theirs" "$(meter_log=$work/line-meter.log seconds=$round_seconds \
    measure mbpoll "${mbpoll_command[@]/%COM9/COM8}")")
done

awk -v rate="$rate" -v seconds="$seconds" -v readings="$wire_readings" -v wrong="$wrong" \
    -v wire_cpu=$(( (cpu1 - cpu0) / 1000 )) -v turnaround="$turnaround_ms" -v turns="$turnaround_samples" \
    -v rss="$monitor_rss" -v pss="$monitor_pss" -v threads="$monitor_threads" -v named="$memory_meters" \
    -v readout_rss="$readout_rss" -v readout_pss="$readout_pss" \
    -v ours="$ours" -v theirs="$theirs" -v our_calls="$our_calls" -v their_calls="$their_calls" \
    -v line_ours="$line_ours" -v line_theirs="$line_theirs" 'BEGIN {
  char_ms = 10 * 1000 / rate
  silence_ms = rate > 19200 ? 1.75 : 3.5 * char_ms
  transaction_ms = 19 * char_ms + silence_ms + turnaround
  bound = 1000 / transaction_ms
  measured = readings / seconds
  printf "The wire: 16 meters on one line at %d baud (--line), %d s\n", rate, seconds
  printf "  meter turnaround (strace, median of %d requests): %.2f ms\n", turns, turnaround
  printf "  transaction on the wire: 19 characters %.2f ms + silent interval %.2f ms + turnaround %.2f ms = %.2f ms\n", \
    19 * char_ms, silence_ms, turnaround, transaction_ms
  printf "  readings/s: %.1f measured, %.1f the wire allows: %.1f %% (goal >= 90 %%); wrong values: %d\n", \
    measured, bound, 100 * measured / bound, wrong
  printf "  processor time per reading: %.0f us\n", readings ? wire_cpu / readings : 0
  printf "Memory: 32 meters (2 lines of 8, 4 gateways of 4), %d of them logged, %d threads\n", named, threads
  printf "  krx45d-monitor: %.1f MB resident, %.1f MB proportional (goal <= 10 MB resident)\n", rss / 1024, pss / 1024
  printf "  krx45d --no-window, one meter: %.1f MB resident, %.1f MB proportional\n", readout_rss / 1024, readout_pss / 1024
  split(ours, o, " "); split(theirs, t, " "); split(our_calls, oc, " "); split(their_calls, tc, " ")
  op = o[3] ? o[2] / o[3] : 0; tp = t[3] ? t[2] / t[3] : 0
  printf "Processor: one meter every 200 ms, %d s each, in three turns\n", seconds
  printf "  krx45d-monitor: %d us for %d readings, %.0f us per reading, %.1f wake-ups and %.1f system calls per reading\n", \
    o[2], o[3], op, o[3] ? o[4] / o[3] : 0, oc[3] ? oc[2] / oc[3] : 0
  printf "  mbpoll:         %d us for %d readings, %.0f us per reading, %.1f wake-ups and %.1f system calls per reading\n", \
    t[2], t[3], tp, t[3] ? t[4] / t[3] : 0, tc[3] ? tc[2] / tc[3] : 0
  printf "  ratio to mbpoll: %.2f (goal <= 1.5)\n", tp ? op / tp : 0
  split(line_ours, lo, " "); split(line_theirs, lt, " ")
  lop = lo[3] ? lo[2] / lo[3] : 0; ltp = lt[3] ? lt[2] / lt[3] : 0
  printf "  the same on a line whose bytes take their time (--line), no goal:\n"
  printf "  krx45d-monitor: %.0f us and %.1f wake-ups per reading; mbpoll: %.0f us and %.1f wake-ups; ratio %.2f\n", \
    lop, lo[3] ? lo[4] / lo[3] : 0, ltp, lt[3] ? lt[4] / lt[3] : 0, ltp ? lop / ltp : 0
}'
