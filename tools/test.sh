#!/usr/bin/env bash
# Installs everything, builds everything into build/ with warnings as errors
# and runs every test, then builds the tests once with -fsanitize=undefined
# (build-ubsan/) and once with -fsanitize=address (build-asan/) and runs them
# there. The exit code is non-zero when any of the three runs fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh all

# Left out of the sanitizer runs: the fuzzer is built with both sanitizers in
# every build already.
sanitizer_exclude='^settings\.fuzz$'

status=0
run_suite() {
  local dir=$1 exclude=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DKRX45D_TESTS=ON -DKRX45D_WERROR=ON "$@"
  cmake --build "$dir" -j2
  ctest --test-dir "$dir" --output-on-failure ${exclude:+-E "$exclude"} || status=1
}

run_suite build ''
# A finding stops the test binary (-fno-sanitize-recover) with the report on
# its output.
UBSAN_OPTIONS=print_stacktrace=1 run_suite build-ubsan "$sanitizer_exclude" -DKRX45D_SANITIZE=undefined
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  run_suite build-asan "$sanitizer_exclude" -DKRX45D_SANITIZE=address
exit $status
