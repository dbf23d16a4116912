#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the directory tests against a
# throw-away domain controller where the machine allows it (root and namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2 -LE directory
if scripts/dc/available.sh; then
  scripts/dc/with-dc.sh ctest --preset default -L directory
fi
