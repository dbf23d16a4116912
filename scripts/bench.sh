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
  case "$(basename "$program")" in bench_make_host | bench_make_local_accounts | bench_program) continue ;; esac
  echo "== $(basename "$program")"
  "$program" "$@"
done

# The program itself on a generated description of 20,000 users and 300 groups: one press of
# the fetch button, timed inside, peak memory of the whole process from /usr/bin/time.
host=build/release/bench/large-host.json
build/release/bench/bench_make_host "$host" 20000 300
echo "== bench_program $host"
/usr/bin/time -v -o build/release/bench/program-time.txt build/release/bench/bench_program "$host"
grep -E "Elapsed|Maximum resident" build/release/bench/program-time.txt
