#!/usr/bin/env bash
# Time to the first painted window and peak memory of the 42 picture
# controls against a bare Qt window, both under one Xvfb server.
# Usage: run.sh MEASURE BARE-WINDOW PICTURES-WINDOW [RUNS]
set -euo pipefail
measure=$1 bare=$2 pictures=$3 runs=${4:-21}
# Both programs on the same event dispatcher as the program itself.
export QT_NO_GLIB=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$measure" "$runs" "$bare" "$pictures"
