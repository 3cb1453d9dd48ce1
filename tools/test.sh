#!/usr/bin/env bash
# Installs everything, checks the format of our own code with clang-format and
# its naming convention with clang-tidy, builds everything into build/ with
# warnings as errors and runs every test, then builds the tests once with
# -fsanitize=undefined (build-ubsan/) and once with -fsanitize=address
# (build-asan/) and runs them there. The exit code is non-zero when either
# check finds anything or any of the three runs fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh all

# Left out of the sanitizer runs: the fuzzer is built with both sanitizers in
# every build already.
sanitizer_exclude='^settings\.fuzz$'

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

# The naming check over the sources the build compiles and the settings
# fuzzer, which clang++ builds outside of it; a header is checked through the
# sources that include it. Prints each finding once.
check_names() {
  local dir=$1 log result=0
  log=$(mktemp)
  sed -n 's|^ *"file": "\(.*\)",*$|\1|p' "$dir/compile_commands.json" |
    grep -E "^$PWD/(app|bench|comm|meter|platform|publish|report|resources|settings|tests|tools)/.*\.cpp$" | sort -u |
    xargs -P2 -n8 clang-tidy -p "$dir" --quiet --checks='-*,readability-identifier-naming' --warnings-as-errors='*' \
      >"$log" 2>&1 || result=1
  clang-tidy --quiet --checks='-*,readability-identifier-naming' --warnings-as-errors='*' \
    tests/settings/settings_fuzz.cpp -- -std=c++20 -I. >>"$log" 2>&1 || result=1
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

run_suite() {
  local dir=$1 exclude=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DKRX45D_TESTS=ON -DKRX45D_WERROR=ON "$@"
  cmake --build "$dir" -j2
  ctest --test-dir "$dir" --output-on-failure ${exclude:+-E "$exclude"} || status=1
}

check_format || status=1
cmake -S . -B build -G Ninja -DKRX45D_TESTS=ON -DKRX45D_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
check_names build || status=1
run_suite build ''
# A finding stops the test binary (-fno-sanitize-recover) with the report on
# its output.
UBSAN_OPTIONS=print_stacktrace=1 run_suite build-ubsan "$sanitizer_exclude" -DKRX45D_SANITIZE=undefined
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  run_suite build-asan "$sanitizer_exclude" -DKRX45D_SANITIZE=address
exit $status
