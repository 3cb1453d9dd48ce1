#!/usr/bin/env bash
# Builds the Debian packages krx45d and krx45d-meter, has lintian check them
# (any error or warning fails), installs them on this machine, checks what
# they installed, starts the program the way its menu entry does on a private
# X server and waits for its window, then removes the packages again.
#   tools/package/check-package.sh [build-folder]    (default: build)
# apt-get runs through sudo when not root.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
packages=(krx45d krx45d-meter)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
fail() { echo "check-package: $*" >&2; exit 1; }

for package in "${packages[@]}"; do
  installed "$package" && fail "$package is installed already; remove it first so that this check can install and remove its own"
done

bash tools/install-deps.sh test
cmake -S . -B "$build" -G Ninja -DKRX45D_TESTS=OFF
cmake --build "$build" -j2 --target package
debs=()
for package in "${packages[@]}"; do
  deb=$(ls -t "$build/${package}"_*.deb | head -n 1)
  echo "Package: $deb"
  debs+=("$(realpath "$deb")")
done

lintian --info --pedantic --fail-on error,warning "${debs[@]}" || fail "lintian reports errors or warnings"

home=$(mktemp -d)
cleanup() {
  for package in "${packages[@]}"; do
    if installed "$package"; then
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq "$package"
    fi
  done
  rm -rf "$home"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${debs[@]}"
for package in "${packages[@]}"; do
  installed "$package" || fail "$package did not install"
done

# The files, each in its package.
expect_files() {
  local package=$1 listed file
  shift
  listed=$(dpkg -L "$package")
  for file in "$@"; do
    grep -qx "$file" <<< "$listed" || fail "dpkg -L $package does not list $file"
    [ -f "$file" ] || fail "$file is not installed"
  done
}
program_files=(/usr/bin/krx45d /usr/libexec/krx45d/krx45d-launch /usr/share/applications/krx45d.desktop
               /usr/share/man/man1/krx45d.1.gz /usr/share/doc/krx45d/README.md
               /usr/share/doc/krx45d/copyright /usr/share/doc/krx45d/changelog.gz)
for size in 48 64 128 256; do
  program_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png")
done
expect_files krx45d "${program_files[@]}"
expect_files krx45d-meter /usr/bin/krx45d-meter /usr/share/man/man1/krx45d-meter.1.gz \
  /usr/share/doc/krx45d-meter/copyright /usr/share/doc/krx45d-meter/changelog.gz
[ ! -e /usr/bin/krx45d-launch ] || fail "the launcher is still in /usr/bin"
for size in 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}x${size} PNG"
done
for program in /usr/bin/krx45d /usr/bin/krx45d-meter /usr/libexec/krx45d/krx45d-launch; do
  [ -x "$program" ] || fail "$program is not executable"
done
for page in krx45d krx45d-meter; do
  man -w "$page" > /dev/null || fail "man finds no page $page"
done

# The relations: only the simulated meter needs libmodbus.
field() { dpkg-query -W -f="\${$2}" "$1"; }
echo "krx45d Depends: $(field krx45d Depends); Suggests: $(field krx45d Suggests)"
echo "krx45d-meter Depends: $(field krx45d-meter Depends)"
for package in fonts-liberation fonts-wqy-microhei libqt6widgets6 libjpeg62-turbo; do
  grep -q "\b$package\b" <<< "$(field krx45d Depends)" || fail "Depends of krx45d does not name $package"
done
grep -q "libmodbus" <<< "$(field krx45d Depends)" && fail "Depends of krx45d names libmodbus"
grep -q "\blibmodbus5\b" <<< "$(field krx45d-meter Depends)" || fail "Depends of krx45d-meter does not name libmodbus5"
grep -qx "krx45d-meter" <<< "$(field krx45d Suggests)" || fail "krx45d does not suggest krx45d-meter"
[ "$(field krx45d Version)" = "$(field krx45d-meter Version)" ] || fail "the two packages differ in version"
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

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq "${packages[@]}"
for package in "${packages[@]}"; do
  installed "$package" && fail "$package did not uninstall"
done
for program in /usr/bin/krx45d /usr/bin/krx45d-meter; do
  [ ! -e "$program" ] || fail "$program is still there after removal"
done
echo "check-package: lintian is clean; the packages install, the program starts from its menu entry, both uninstall"
