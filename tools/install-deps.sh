#!/usr/bin/env bash
# Installs the Debian packages that are missing for
#   install-deps.sh run     building and running the program and the simulated meter
#   install-deps.sh test    that, and what the tests, the benchmarks and the
#                           package check add (tools/test.sh)
#   install-deps.sh full    that, and clang for the settings fuzzer and
#                           clang-tidy (tools/test.sh --full)
#   install-deps.sh all     everything (the default)
# apt-get runs through sudo when not root.
set -euo pipefail
set_name=${1:-all}

run_packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev libgl-dev libjpeg62-turbo-dev libfontconfig-dev
  libmodbus-dev libmosquitto-dev libinih-dev
  fonts-liberation fonts-wqy-microhei
  libx11-dev libxcb1-dev
  xvfb xauth imagemagick
)
test_packages=(
  libgtest-dev xdotool x11-utils mbpoll openbox wmctrl
  clang-format ccache
  dpkg-dev lintian appstream desktop-file-utils
  mosquitto mosquitto-clients openssl
  python3-pymodbus python3-serial-asyncio
  systemd logrotate
)
full_packages=(
  clang libclang-rt-14-dev clang-tidy
)

case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  full | all) packages=("${run_packages[@]}" "${test_packages[@]}" "${full_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|test|full|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
via="apt-get"
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
  via="apt-get through sudo, which may ask for your password"
fi
echo "Installing ${#missing[@]} missing Debian packages with $via: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
