#!/usr/bin/env bash
# Installs everything, builds everything into build/ and runs every test; the
# exit code is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh all
cmake -S . -B build -G Ninja -DKRX45D_TESTS=ON
cmake --build build -j2

set +e
ctest --test-dir build --output-on-failure
exit $?
