#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program once on small inputs with the
# fewest iterations: it checks that they still build and run, it measures nothing.
# The directory benchmark runs against the throw-away controller when one can be started.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
bench=build/release/bench
for program in "$bench"/bench_*; do
  [ -x "$program" ] || continue
  case "$(basename "$program")" in
    bench_make_host | bench_make_local_accounts | bench_program | bench_directory) continue ;;
  esac
  echo "== $(basename "$program")"
  "$program" --benchmark_min_time=0
done

host=$(mktemp /tmp/ugl-bench-host.XXXXXX.json)
work=$(mktemp -d /tmp/ugl-bench-work.XXXXXX)
trap 'rm -rf "$host" "$work"' EXIT
"$bench"/bench_make_host "$host" 200 5
echo "== bench_program"
"$bench"/bench_program "$host"

# This computer's accounts through NSS need root for their mount namespace.
if [ "$(id -u)" -eq 0 ]; then
  echo "== bench-local"
  UGL_BENCH_LOCAL_SIZES="200 1000" scripts/bench-local.sh 1
fi

if scripts/dc/available.sh; then
  echo "== bench_directory"
  scripts/dc/with-dc.sh "$bench"/bench_directory --program "$PWD/build/release/app/UserGroupList" \
    --rounds 1 --work "$work"
fi
