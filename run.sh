#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velkin and starts it. Extra arguments go to the program
# (for example: ./run.sh --data-dir ~/.velkin).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Velkin inside a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/default/bin/velkin "$@"
fi
exec build/default/bin/velkin "$@"
