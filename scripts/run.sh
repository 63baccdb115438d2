#!/usr/bin/env bash
# Builds the program and runs it on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja ${CMAKE_ARGS:-}
cmake --build build --target velctl
exec build/tools/velctl/velctl --help
