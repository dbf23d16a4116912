#!/usr/bin/env bash
# Installs what the program needs to build and run (no test stack), builds it, and starts it
# on the built-in demo host, or with the arguments given (a host description, or none of
# --demo for this computer: scripts/run.sh --machine). Without a display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
echo "Building (the first build takes a few minutes)..."
cmake --preset app >/dev/null
cmake --build --preset app --target UserGroupList
program=build/app/app/UserGroupList
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  args=(--demo)
elif [ "${args[0]}" = "--machine" ]; then
  args=("${args[@]:1}")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting on a virtual display (Xvfb), where the window cannot be seen."
  # Nobody can press a dialog's button there: its message goes to this terminal only, and a
  # message that ends the program (no domain, say) ends this script too.
  export UGL_NO_DIALOGS=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
