#!/usr/bin/env bash
# Says on standard output where port COMn leads, found the way the program
# finds it: the entry COMn of ${XDG_CONFIG_HOME:-~/.config}/krx45d/ports/,
# else /dev/ttyS(n-1); and when that does not open as a terminal, why not.
# To find that out it opens the device for a moment, as `stty -F` does: that
# changes none of its settings, but an adapter may raise its DTR and RTS lines
# while it is open, and a device another program holds is disturbed.
#   tools/find-port.sh COMn        (n from 1 to 16, the ports the program knows)
# Exit status 0: there is a port for the program to use (an entry, whether it
# opens now or not, or a device that opens); 1: there is nothing, so a
# simulated meter may stand in; 2: the argument is no such port.
set -euo pipefail
usage="usage: find-port.sh COMn, n from 1 to 16"
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
port=$1
number=${port#COM}
case "$number" in
  [1-9] | 1[0-6]) ;;
  *) echo "find-port.sh: $port is no port of the program; $usage" >&2; exit 2 ;;
esac

case "${XDG_CONFIG_HOME:-}" in
  /*) entry=$XDG_CONFIG_HOME/krx45d/ports/$port ;;
  *) case "${HOME:-}" in /*) entry=$HOME/.config/krx45d/ports/$port ;; *) entry= ;; esac ;;
esac

# Why path does not open as a terminal; nothing when it does.
why_not() {
  local path=$1 error
  if [ ! -e "$path" ]; then
    echo "it does not exist (is the adapter plugged in?)"
  elif [ ! -c "$path" ]; then
    echo "it is no character device"
  elif [ ! -r "$path" ] || [ ! -w "$path" ]; then
    echo "you may not read and write it (is $(id -un) in the dialout group? it is in: $(id -nG))"
  elif ! error=$(timeout 2 stty -F "$path" 2>&1 > /dev/null); then
    echo "${error:-it did not open within 2 s}"
  fi
}

if [ -n "$entry" ] && { [ -e "$entry" ] || [ -L "$entry" ]; }; then
  what=$entry
  [ -L "$entry" ] && what="$entry, a link to $(readlink "$entry")"
  reason=$(why_not "$entry")
  if [ -z "$reason" ]; then
    echo "$port is $what, which opens: the program polls it."
  else
    echo "$port is $what, which does not open: $reason."
    echo "The program uses it as it is: it shows \"Error opening serial port\" until the port opens."
    echo "The simulated meter stands in only where there is no entry $port."
  fi
  exit 0
fi

device=/dev/ttyS$((number - 1))
reason=$(why_not "$device")
if [ -z "$reason" ]; then
  echo "$port has no entry ${entry:-(no ports folder)}; $device opens: the program polls it."
  exit 0
fi
echo "$port has no entry ${entry:-(no ports folder)}, and $device does not open: $reason."
exit 1
