#!/usr/bin/env bash
# Builds the desktop program and starts it on its embedded defaults: the first start makes the
# data directory (~/.local/share/dvel) with the sample templates, and a simulated handheld with a
# few pages in it (DATA_DIR/Handheld), so the first start's synchronisation has something to
# bring over. A handheld that is there, or a data directory that has synchronised, is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja ${CMAKE_ARGS:-}
cmake --build build --target dvel velctl
build/tools/velctl/velctl handheld demo
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
dvel is built (build/gui/dvel), but there is no display to show its window on: neither
DISPLAY nor WAYLAND_DISPLAY is set. Run it from a desktop session, or without one:
  xvfb-run -a build/gui/dvel                  on a virtual X display (apt-get install xvfb xauth)
  QT_QPA_PLATFORM=offscreen build/gui/dvel    with no window at all
TEXT
  exit 1
fi
exec build/gui/dvel
