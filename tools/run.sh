#!/usr/bin/env bash
# Builds the program into build/ and starts it in build/run/, where it keeps
# its Init.ini. With no display it runs under Xvfb, saves a screenshot after
# a few seconds and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2

run_dir=build/run
mkdir -p "$run_dir"

# The meter: COM9 of the default settings is the entry COM9 of
# ${XDG_CONFIG_HOME:-$HOME/.config}/krx45d/ports/. Starting the simulated
# meter when that entry leads nowhere belongs here.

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
