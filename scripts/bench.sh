#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and runs them all.
# Extra arguments go to every benchmark program (e.g. --benchmark_filter=Csv).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
for program in build/release/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
