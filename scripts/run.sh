#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (on the built-in demo host unless
# a host description is given). Without a display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target UserGroupList
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/default/app/UserGroupList "$@"
fi
exec build/default/app/UserGroupList "$@"
