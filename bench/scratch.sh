# Sourced by the benchmark scripts: a scratch folder for the program, the
# children a script starts (all ended when it ends), the wait for the
# simulated meter's port and an Xvfb display of the script's own.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# start_scratch CYCLE_MS: $work/run holds an Init.ini for COM9 at 19200 baud
# with that poll cycle; the ports folder lies under $work/config.
start_scratch() {
  work=$(mktemp -d /tmp/krx45d-bench-XXXXXX)
  trap cleanup EXIT
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$work/run" && mkdir -m 700 "$work/runtime"
  printf '9\r\n8\r\n10\r\n%d\r\n' "$1" > "$work/run/Init.ini"
}

# Until the meter has linked its COM9 into the ports folder.
wait_for_port() {
  for _ in $(seq 100); do [ -L "$XDG_CONFIG_HOME/krx45d/ports/COM9" ] && break; sleep 0.05; done
}

# The server picks a free display number and tells it. A desktop's X server
# keeps running between the programs it shows; Xvfb by default resets itself
# each time its last client leaves, and the next program to connect would
# wait for the reset (its keyboard maps built anew), which no user sees.
start_display() {
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$work/display")
}
