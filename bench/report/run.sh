#!/usr/bin/env bash
# Processor time (user + system) of krx45d-report's full summary of a
# generated log of 5 million readings against mawk's plain mean of 10^(L/10)
# over the same file, in alternating runs; then krx45d-report's peak memory
# over a year of readings at the default poll cycle (one a second), read from
# a pipe, with interval rows and the threshold.
# Usage: run.sh KRX45D_REPORT GENERATOR [RUNS]
set -euo pipefail
report=$1 generate=$2 runs=${3:-5}
work=$(mktemp -d /tmp/krx45d-bench-report-XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$generate" 5000000 > "$work/log.csv"
echo "log: 5000000 readings, $(stat -c %s "$work/log.csv") bytes"

cpu() { # prints user+system seconds of the command
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" > /dev/null
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/mawk" ; : > "$work/report"
for _ in $(seq "$runs"); do
  cpu mawk -F, 'NR > 1 { s += 10 ^ ($2 / 10); n++ } END { print 10 * log(s / n) / log(10) }' "$work/log.csv" >> "$work/mawk"
  cpu "$report" --threshold 85 "$work/log.csv" >> "$work/report"
done
mawk_s=$(median < "$work/mawk")
report_s=$(median < "$work/report")
echo "medians of $runs alternating runs, processor time (user + system)"
echo "mawk, mean of 10^(L/10) (reference)   ${mawk_s} s"
echo "krx45d-report, full summary           ${report_s} s"
awk -v r="$report_s" -v m="$mawk_s" 'BEGIN { printf "ratio %.2f (goal: at most 1.00)\n", r / m }'

rm -f "$work/log.csv"
year=$((365 * 24 * 3600))
"$generate" "$year" 1000 | /usr/bin/time -f '%M' -o "$work/memory" "$report" --interval 15min --threshold 85 - > /dev/null
awk '{ printf "peak memory over a year of readings (%d): %.1f MB (goal: at most 16 MB)\n", '"$year"', $1 / 1024 }' "$work/memory"
