#!/usr/bin/env bash
# Runs every check .clang-tidy names (the bugprone checks and the naming
# convention) over the program's own code: the sources of app, comm, meter, monitor,
# platform, publish, records, report, resources, settings and tools that a build
# compiles, each header through the sources that include it. Prints each
# finding once and fails when there is any.
# Usage: tools/check-tidy.sh [BUILD-DIR]   (default build/; it needs the
# build's compile_commands.json and its generated sources)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

if [ ! -f "$dir/compile_commands.json" ]; then
  echo "check-tidy: no $dir/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
result=0
sed -n 's|^ *"file": "\(.*\)",*$|\1|p' "$dir/compile_commands.json" |
  grep -E "^$PWD/(app|comm|meter|monitor|platform|publish|records|report|resources|settings|tools)/.*\.cpp$" | sort -u |
  xargs -P2 -n8 clang-tidy -p "$dir" --quiet --warnings-as-errors='*' >"$log" 2>&1 || result=1

if [ $result -eq 0 ]; then
  echo "clang-tidy check: no findings"
elif grep -q -E '(warning|error):' "$log"; then
  # A header reached through a library's include root (see
  # cmake/Layers.cmake) is named by its place in the source tree.
  builddir=$(cd "$dir" && pwd)
  grep -E '(warning|error):' "$log" | sed "s|^$builddir/layers/[^/]*/|$PWD/|" | sort -u
else
  cat "$log"
fi
exit $result
