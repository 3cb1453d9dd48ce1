#!/usr/bin/env bash
# Builds the program into build/ and starts it in build/run/, where it keeps
# its Init.ini. With no display it runs under Xvfb, saves a screenshot after
# a few seconds and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DKRX45D_WERROR=OFF
cmake --build build -j2

run_dir=build/run
mkdir -p "$run_dir"

# The meter: COM9 of the default settings is the entry COM9 of
# ${XDG_CONFIG_HOME:-$HOME/.config}/krx45d/ports/, else /dev/ttyS8. When
# neither leads to a terminal that opens, the simulated meter stands in,
# so that a first run shows live readings at once. It ends by itself once
# this process (the program, after exec) has ended.
port_entry=${XDG_CONFIG_HOME:-$HOME/.config}/krx45d/ports/COM9
opens() { [ -c "$1" ] && timeout 2 stty -F "$1" > /dev/null 2>&1; }
if ! opens "$port_entry" && { [ -e "$port_entry" ] || [ -L "$port_entry" ] || ! opens /dev/ttyS8; }; then
  echo "No meter on COM9: the simulated meter build/tools/meter/krx45d-meter answers there"
  build/tools/meter/krx45d-meter --port COM9 --while-pid $$ < /dev/null &
  for _ in $(seq 50); do opens "$port_entry" && break; sleep 0.1; done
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
