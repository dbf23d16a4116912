#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the directory tests against a
# throw-away domain controller, and the local-account tests over fixture files mounted in a
# private namespace, where the machine allows it (root and namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset default >/dev/null
cmake --build --preset default
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  ctest --preset default -j2 -LE directory
else
  echo "Local-account tests (label nss) not run: mounting fixture files over /etc needs root and mount namespaces."
  ctest --preset default -j2 -LE 'directory|nss'
fi
if scripts/dc/available.sh; then
  scripts/dc/with-dc.sh ctest --preset default -L directory
fi
