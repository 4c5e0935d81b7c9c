#!/usr/bin/env bash
# Installs what is missing, builds the program (not its tests and benchmarks), and starts Wisplet
# on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh wisplet
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start Wisplet inside a desktop session, or under Xvfb, e.g." >&2
  echo "  xvfb-run -a build/bin/wisplet" >&2
  exit 1
fi
exec build/bin/wisplet "$@"
