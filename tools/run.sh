#!/usr/bin/env bash
# Installs what building and running need, builds the readout, the noise
# report, the monitor of many meters and the simulated meter (not the tests)
# into build/ and starts the readout in build/run/, where it keeps its
# Init.ini. With no display it runs under Xvfb, saves a screenshot after a few
# seconds and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "run.sh: first the Debian packages that building and running need are installed when missing," \
  "with apt-get (through sudo when you are not root)."
bash tools/install-deps.sh run
cmake -S . -B build -G Ninja -DKRX45D_TESTS=OFF -DKRX45D_WERROR=OFF
cmake --build build -j2 --target krx45d krx45d-report krx45d-monitor krx45d-meter
echo "Built: build/krx45d (the readout), build/report/krx45d-report (the noise report)," \
  "build/monitor/krx45d-monitor (many meters without a window), build/tools/meter/krx45d-meter (the simulated meter)"

run_dir=build/run
mkdir -p "$run_dir"

# The meter: COM9 of the default settings. find-port.sh says what COM9 leads
# to and why it does not open; a user's entry is used as it is, never
# replaced. Only when there is no entry and /dev/ttyS8 does not open does the
# simulated meter stand in, so that a first run shows live readings at once.
# It ends by itself once this process (the program, after exec) has ended.
if ! bash tools/find-port.sh COM9; then
  echo "The simulated meter build/tools/meter/krx45d-meter answers on COM9 instead."
  build/tools/meter/krx45d-meter --port COM9 --while-pid $$ < /dev/null &
  port_entry=${XDG_CONFIG_HOME:-$HOME/.config}/krx45d/ports/COM9
  for _ in $(seq 50); do [ -c "$port_entry" ] && break; sleep 0.1; done
fi

if [ -n "${DISPLAY:-}" ]; then
  cd "$run_dir"
  exec ../krx45d
fi

shot="$PWD/build/screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  cd "$1"
  ../krx45d &
  program=$!
  sleep 4
  import -window root "$2"
  kill "$program"
  wait "$program" 2>/dev/null || true
' _ "$run_dir" "$shot"
if [ -f "$shot" ]; then
  echo "The window ran under Xvfb; screenshot: $shot"
else
  echo "No screenshot was taken" >&2
  exit 1
fi
