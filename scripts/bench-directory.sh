#!/usr/bin/env bash
# Loads a 20,000-user domain into a throw-away domain controller and compares a whole fill of
# the program against ldapsearch listing the same users (bench/DirectoryBench.cpp). Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target bench_directory
UGL_DC_FIXTURE=$PWD/bench/directory-domain.json scripts/dc/with-dc.sh build/release/bench/bench_directory
