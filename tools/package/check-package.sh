#!/usr/bin/env bash
# Builds the Debian packages krx45d and krx45d-meter twice, in two build
# folders, and checks that the two builds are the same byte for byte; has
# lintian check them pedantically (any error or warning, and any tag that no
# override with a reason answers, fails); checks their binaries' hardening and
# stripping; installs them on this machine, validates the desktop file and the
# software centre's entry, checks what they installed, has systemd verify the
# units, starts the program the way its menu entry does on a private X
# server and waits for its window, then removes the packages again. Every
# check runs: a missing tool fails it.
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
for tool in lintian desktop-file-validate appstreamcli readelf xprop xdotool xvfb-run identify systemd-analyze; do
  command -v "$tool" > /dev/null || fail "$tool is missing, so a check cannot run"
done

home=$(mktemp -d)
# The second build folder beside the first, so that the sources are the same
# relative path away from both.
again=${build%/}.again
unpacked=$(mktemp -d)
cleanup() {
  for package in "${packages[@]}"; do
    if installed "$package"; then
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq "$package"
    fi
  done
  rm -rf "$home" "$unpacked"
}
trap cleanup EXIT

# The packages of one build folder, newest first by name.
built_packages() {
  local folder=$1 package
  for package in "${packages[@]}"; do
    ls -t "$folder/${package}"_*.deb | head -n 1
  done
}
cmake -S . -B "$build" -G Ninja -DKRX45D_TESTS=OFF
cmake --build "$build" -j2 --target package
mapfile -t debs < <(built_packages "$build")

# Reproducible: a second build of the same commit in another folder gives the
# same packages. The folder is kept, so that the next check builds only what
# changed.
cmake -S . -B "$again" -G Ninja -DKRX45D_TESTS=OFF -DKRX45D_MAINTAINER="$(sed -n 's/^KRX45D_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
cmake --build "$again" -j2 --target package
mapfile -t second < <(built_packages "$again")
for i in "${!debs[@]}"; do
  [ "$(basename "${debs[i]}")" = "$(basename "${second[i]}")" ] || fail "the second build made ${second[i]}, not $(basename "${debs[i]}")"
  cmp "${debs[i]}" "${second[i]}" || fail "two builds of $(basename "${debs[i]}") differ"
done
for i in "${!debs[@]}"; do
  debs[i]=$(realpath "${debs[i]}")
  echo "Package: ${debs[i]} (reproduced)"
done
version=$(dpkg-deb -f "${debs[0]}" Version)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7,})?$ ]] || fail "version $version is not <project version>+git<date>.<time>.<hash>"

# Lintian, pedantic and with the informational tags: errors and warnings fail,
# and so does any tag that is shown, that is, that no override answers. Every
# override says why, in a comment right above it.
lintian_report=$(lintian --pedantic -I -E --show-overrides --fail-on error,warning "${debs[@]}" 2>&1) ||
  { echo "$lintian_report"; fail "lintian reports errors or warnings"; }
echo "$lintian_report"
grep -E '^[EWIPX]: ' <<< "$lintian_report" && fail "lintian shows tags that no override with a reason answers"
for overrides in tools/package/lintian/*; do
  awk '/^#/ { reason = 1; next } /^[^[:space:]]/ { if (!reason) { print FILENAME ": " $0; bad = 1 } reason = 0 }
       END { exit bad }' "$overrides" || fail "an override in $overrides gives no reason"
done

# The binaries: hardened (position-independent, relocations read-only and
# bound at start, stack protector, fortified calls) and stripped as Debian's
# tools strip them.
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$unpacked"; done
for program in "$unpacked/usr/bin/krx45d" "$unpacked/usr/bin/krx45d-meter"; do
  headers=$(readelf -hldSW --dyn-syms "$program")
  grep -q 'Type:.*DYN' <<< "$headers" || fail "$program is not position-independent"
  grep -q 'GNU_RELRO' <<< "$headers" || fail "$program has no read-only relocations"
  grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<< "$headers" || fail "$program does not bind at start"
  grep -q '__stack_chk_fail' <<< "$headers" || fail "$program has no stack protector"
  grep -Eq '__[a-z]+_chk' <<< "$headers" || fail "$program calls no fortified functions"
  grep -Eq '\] \.(comment|note) ' <<< "$headers" && fail "$program keeps a .comment or .note section"
  grep -q '\.symtab' <<< "$headers" && fail "$program keeps its symbol table"
done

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
icon_sizes=(16 24 32 48 64 128 256)
metainfo=/usr/share/metainfo/io.github.krx45d.Standalone.metainfo.xml
program_files=(/usr/bin/krx45d /usr/libexec/krx45d/krx45d-launch /usr/share/applications/krx45d.desktop
               "$metainfo" /usr/share/man/man1/krx45d.1.gz /usr/share/doc/krx45d/README.md.gz
               /usr/share/doc/krx45d/copyright /usr/share/doc/krx45d/changelog.gz
               /usr/share/lintian/overrides/krx45d "/usr/lib/systemd/user/krx45d@.service"
               /usr/lib/systemd/user/krx45d-logrotate.service /usr/lib/systemd/user/krx45d-logrotate.timer
               /usr/share/krx45d/logrotate.conf
               /usr/bin/krx45d-report /usr/share/man/man1/krx45d-report.1.gz)
for size in "${icon_sizes[@]}"; do
  program_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png")
done
expect_files krx45d "${program_files[@]}"
expect_files krx45d-meter /usr/bin/krx45d-meter /usr/share/man/man1/krx45d-meter.1.gz \
  /usr/share/doc/krx45d-meter/copyright /usr/share/doc/krx45d-meter/changelog.gz
[ ! -e /usr/bin/krx45d-launch ] || fail "the launcher is still in /usr/bin"
for size in "${icon_sizes[@]}"; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/krx45d.png
  [[ "$(identify -format '%m %wx%h %A' "$icon")" =~ ^"PNG ${size}x${size} "(True|Blend)$ ]] ||
    fail "$icon is not a ${size}x${size} PNG with transparency"
done
grep -q "MIT" /usr/share/doc/krx45d/copyright || fail "the copyright file names no MIT licence"
# The README's pictures and links lead to what the package holds.
zcat /usr/share/doc/krx45d/README.md.gz | grep -o '\]([^)#]*)' | sed 's/^](\(.*\))$/\1/' | while read -r target; do
  [[ "$target" == *://* ]] || [ -e "/usr/share/doc/krx45d/$target" ] ||
    fail "the installed README leads to $target, which the package does not hold"
done
for program in /usr/bin/krx45d /usr/bin/krx45d-meter /usr/libexec/krx45d/krx45d-launch; do
  [ -x "$program" ] || fail "$program is not executable"
done
for page in krx45d krx45d-report krx45d-meter; do
  man -w "$page" > /dev/null || fail "man finds no page $page"
done

# The relations: only the simulated meter needs libmodbus, only the program
# libmosquitto.
field() { dpkg-query -W -f="\${$2}" "$1"; }
echo "krx45d Depends: $(field krx45d Depends); Suggests: $(field krx45d Suggests)"
echo "krx45d-meter Depends: $(field krx45d-meter Depends)"
for package in fonts-liberation fonts-wqy-microhei libqt6widgets6 libjpeg62-turbo libmosquitto1; do
  grep -q "\b$package\b" <<< "$(field krx45d Depends)" || fail "Depends of krx45d does not name $package"
done
grep -q "libmodbus" <<< "$(field krx45d Depends)" && fail "Depends of krx45d names libmodbus"
grep -q "\blibmodbus5\b" <<< "$(field krx45d-meter Depends)" || fail "Depends of krx45d-meter does not name libmodbus5"
grep -q "libmosquitto" <<< "$(field krx45d-meter Depends)" && fail "Depends of krx45d-meter names libmosquitto"
grep -qx "krx45d-meter, logrotate" <<< "$(field krx45d Suggests)" || fail "krx45d does not suggest krx45d-meter and logrotate"
[ "$(field krx45d Version)" = "$(field krx45d-meter Version)" ] || fail "the two packages differ in version"
desktop-file-validate /usr/share/applications/krx45d.desktop || fail "desktop-file-validate finds faults"
appstreamcli validate --strict --no-net "$metainfo" || fail "appstreamcli finds faults in $metainfo"
grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "$metainfo names no MIT licence"

# The units as installed, the user's and the monitor's system unit, their
# manual pages included: systemd finds no fault in them.
runtime=$(mktemp -d)
verified=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify /usr/lib/systemd/user/krx45d@.service \
  /usr/lib/systemd/user/krx45d-logrotate.service /usr/lib/systemd/user/krx45d-logrotate.timer \
  /usr/lib/systemd/user/krx45d-monitor.service 2>&1) ||
  { echo "$verified"; fail "systemd-analyze verify fails on the user units"; }
[ -z "$verified" ] || { echo "$verified"; fail "systemd-analyze verify warns about the user units"; }
verified=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --system verify /usr/lib/systemd/system/krx45d-monitor.service 2>&1) ||
  { echo "$verified"; fail "systemd-analyze verify fails on the monitor's system unit"; }
[ -z "$verified" ] || { echo "$verified"; fail "systemd-analyze verify warns about the monitor's system unit"; }
rm -rf "$runtime"

# The launcher, started by a relative path from another folder, passes its
# arguments on to the installed program.
launched=$(cd / && env -u XDG_CONFIG_HOME HOME="$home" usr/libexec/krx45d/krx45d-launch --version) ||
  fail "the launcher started by a relative path failed"
[ "$launched" = "krx45d $version" ] || fail "the launcher's krx45d --version said: $launched"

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
  class=$(xprop -id "$window" WM_CLASS | sed -n "s/.*, \"\(.*\)\"$/\1/p")
  echo "$(readlink "/proc/$pid/exe") $(readlink "/proc/$pid/cwd") $class"
  kill "$pid"
  for _ in $(seq 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
' | tail -n 1) || fail "no Form_main window came up"
echo "Running: $report"
wm_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/krx45d.desktop)
[ "$report" = "/usr/bin/krx45d $home/.config/krx45d $wm_class" ] ||
  fail "the program did not run as /usr/bin/krx45d in $home/.config/krx45d with the window class $wm_class of the menu entry"
[ -f "$home/.config/krx45d/Init.ini" ] || fail "the program wrote no Init.ini in $home/.config/krx45d"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq "${packages[@]}"
for package in "${packages[@]}"; do
  installed "$package" && fail "$package did not uninstall"
done
for program in /usr/bin/krx45d /usr/bin/krx45d-meter; do
  [ ! -e "$program" ] || fail "$program is still there after removal"
done
for file in "${program_files[@]}"; do
  [ ! -e "$file" ] || fail "$file is still there after removal"
done
echo "check-package: the packages are reproducible, lintian and the validators are clean, the binaries hardened and stripped; the packages install, the program starts from its menu entry, both uninstall"
