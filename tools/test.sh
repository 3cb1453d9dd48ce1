#!/usr/bin/env bash
# Builds everything into build/ and runs every test; the exit code is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2

set +e
ctest --test-dir build --output-on-failure
exit $?
