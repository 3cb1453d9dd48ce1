#!/usr/bin/env bash
# The test command.
#   tools/test.sh           installs what is missing, checks the format of our
#                           own code, builds everything into build/ with
#                           warnings as errors and runs the suite in parallel
#                           (the soak left out)
#   tools/test.sh --full    that, with the settings fuzzer, then the naming
#                           check and the bug-pattern check of clang-tidy, and
#                           the tests built once more with the address and
#                           undefined-behaviour sanitizers together in
#                           build-sanitize/ and run there
# The exit code is non-zero when any check finds anything or any run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
case "${1:-}" in
  "") ;;
  --full) full=1 ;;
  *) echo "usage: tools/test.sh [--full]" >&2; exit 2 ;;
esac

if [ $full -eq 1 ]; then
  bash tools/install-deps.sh full
else
  bash tools/install-deps.sh test
fi

# Builds use every core. Most whole-program tests spend their time waiting
# for the program's cycles, not computing, so twice as many run side by side.
jobs=$(nproc)
test_jobs=$((2 * jobs))
status=0

# Every C++ file under version control against .clang-format; prints the
# places that differ.
check_format() {
  if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    echo "Format check: no findings"
  else
    return 1
  fi
}

# The naming check over the tests and benchmarks the build compiles and the
# fuzzers, which clang++ builds outside of it (the program's own code
# gets it with the bug-pattern check); a header is checked through the
# sources that include it. Prints each finding once.
check_names() {
  local dir=$1 log result=0
  log=$(mktemp)
  sed -n 's|^ *"file": "\(.*\)",*$|\1|p' "$dir/compile_commands.json" |
    grep -E "^$PWD/(bench|tests)/.*\.cpp$" | sort -u |
    xargs -P$jobs -n8 clang-tidy -p "$dir" --quiet --checks='-*,readability-identifier-naming' --warnings-as-errors='*' \
      >"$log" 2>&1 || result=1
  clang-tidy --quiet --checks='-*,readability-identifier-naming' --warnings-as-errors='*' \
    tests/*/*_fuzz.cpp -- -std=c++20 -I. >>"$log" 2>&1 || result=1
  if [ $result -eq 0 ]; then
    echo "Naming check: no findings"
  elif grep -q -E '(warning|error):' "$log"; then
    grep -E '(warning|error):' "$log" | sort -u
  else
    cat "$log"
  fi
  rm -f "$log"
  return $result
}

# The bug-pattern checks that .clang-tidy names, over the product code;
# tools/check-tidy.sh runs them when it is there.
check_bug_patterns() {
  local dir=$1
  if [ -f tools/check-tidy.sh ]; then
    bash tools/check-tidy.sh "$dir"
  else
    echo "Bug-pattern check: tools/check-tidy.sh is not there yet"
  fi
}

# Configures and builds the given targets (all when none) into a folder with
# the tests on and warnings as errors.
build_tests() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKRX45D_TESTS=ON -DKRX45D_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@"
  cmake --build "$dir" -j$jobs
}

# The suite in parallel; the soak runs only when asked for (ctest -C soak).
run_suite() {
  ctest --test-dir "$1" -j$test_jobs --output-on-failure || status=1
}

check_format || status=1
build_tests build -DKRX45D_FUZZ=$([ $full -eq 1 ] && echo ON || echo OFF)
run_suite build

if [ $full -eq 1 ]; then
  check_names build || status=1
  check_bug_patterns build || status=1
  # A finding stops the test binary (-fno-sanitize-recover) with the report
  # on its output. The fuzzer has its own sanitizers and ran above.
  build_tests build-sanitize -DKRX45D_SANITIZE=address,undefined -DKRX45D_FUZZ=OFF
  UBSAN_OPTIONS=print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" run_suite build-sanitize
fi
exit $status
