#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks what it
# installed, starts the program the way its menu entry does on a private X
# server and waits for its window, then removes the package again.
#   tools/package/check-package.sh [build-folder]    (default: build)
# apt-get runs through sudo when not root.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
installed() { dpkg-query -W -f='${Status}' krx45d 2>/dev/null | grep -q "install ok installed"; }
fail() { echo "check-package: $*" >&2; exit 1; }

installed && fail "krx45d is installed already; remove it first so that this check can install and remove its own"

cmake -S . -B "$build" -G Ninja
cmake --build "$build" -j2 --target package
deb=$(ls -t "$build"/krx45d_*.deb | head -n 1)
echo "Package: $deb"

home=$(mktemp -d)
cleanup() {
  if installed; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq krx45d
  fi
  rm -rf "$home"
}
trap cleanup EXIT

(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "./$(basename "$deb")")
installed || fail "the package did not install"

# The files.
listed=$(dpkg -L krx45d)
expected=(/usr/bin/krx45d /usr/bin/krx45d-meter /usr/bin/krx45d-launch /usr/share/applications/krx45d.desktop)
for size in 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png")
done
for file in "${expected[@]}"; do
  grep -qx "$file" <<< "$listed" || fail "dpkg -L does not list $file"
  [ -f "$file" ] || fail "$file is not installed"
done
for size in 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}x${size} PNG"
done
for program in /usr/bin/krx45d /usr/bin/krx45d-meter /usr/bin/krx45d-launch; do
  [ -x "$program" ] || fail "$program is not executable"
done
depends=$(dpkg-query -W -f='${Depends}' krx45d)
echo "Depends: $depends"
for package in fonts-liberation fonts-wqy-microhei libqt6widgets6 libjpeg62-turbo libmodbus5; do
  grep -q "\b$package\b" <<< "$depends" || fail "Depends does not name $package"
done
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate /usr/share/applications/krx45d.desktop
fi

# The menu entry: started by its desktop ID (or by its Exec line without
# gtk-launch) for a user whose folder does not exist yet.
report=$(env -u XDG_CONFIG_HOME HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  set -eu
  if command -v gtk-launch > /dev/null; then
    gtk-launch krx45d
  else
    sh -c "$(sed -n "s/^Exec=//p" /usr/share/applications/krx45d.desktop)" &
  fi
  window=$(timeout 30 xdotool search --sync --name "^Form_main\$" | head -n 1)
  [ -n "$window" ] || exit 1
  pid=$(xdotool getwindowpid "$window")
  echo "$(readlink "/proc/$pid/exe") $(readlink "/proc/$pid/cwd")"
  kill "$pid"
  for _ in $(seq 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
' | tail -n 1) || fail "no Form_main window came up"
echo "Running: $report"
[ "$report" = "/usr/bin/krx45d $home/.config/krx45d" ] || fail "the program did not run as /usr/bin/krx45d in $home/.config/krx45d"
[ -f "$home/.config/krx45d/Init.ini" ] || fail "the program wrote no Init.ini in $home/.config/krx45d"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq krx45d
installed && fail "the package did not uninstall"
[ ! -e /usr/bin/krx45d ] || fail "/usr/bin/krx45d is still there after removal"
echo "check-package: the package installs, starts from its menu entry and uninstalls"
