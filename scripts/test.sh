#!/usr/bin/env bash
# Builds everything and runs every test. Extra CMake options come from $CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja ${CMAKE_ARGS:-}
cmake --build build
ctest --test-dir build --output-on-failure -j2
