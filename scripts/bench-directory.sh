#!/usr/bin/env bash
# The program's headless exports against throw-away domain controllers of 20,000 and 50,000
# generated users (bench/directory-domain.json with its count replaced), each beside ldapsearch
# of the same data in the same rounds (bench/DirectoryBench.cpp), then the growth from the
# first size to the last. Needs root.
#
#   scripts/bench-directory.sh [USERS...]     default: 20000 50000
#   UGL_BENCH_ROUNDS=N                        rounds per size (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(20000 50000)
rounds=${UGL_BENCH_ROUNDS:-5}

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target UserGroupList bench_directory

work=$(mktemp -d /tmp/ugl-bench-directory.XXXXXX)
trap 'rm -rf "$work"' EXIT
for count in "${counts[@]}"; do
  mkdir "$work/$count"
  python3 - bench/directory-domain.json "$work/$count/domain.json" "$count" <<'PY'
import json, sys
domain = json.load(open(sys.argv[1], encoding="utf-8"))
domain["generatedUsers"]["count"] = int(sys.argv[3])
domain["generatedUsers"]["digits"] = max(domain["generatedUsers"]["digits"], len(sys.argv[3]))
json.dump(domain, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PY
  echo "== $count generated users, $rounds rounds; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  UGL_DC_FIXTURE=$work/$count/domain.json scripts/dc/with-dc.sh build/release/bench/bench_directory \
    --program "$PWD/build/release/app/UserGroupList" --rounds "$rounds" --work "$work/$count" \
    --summary "$work/$count/summary.txt"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
done

if [ ${#counts[@]} -ge 2 ]; then
  first=${counts[0]}
  last=${counts[${#counts[@]} - 1]}
  python3 - "$work/$first/summary.txt" "$work/$last/summary.txt" "$first" "$last" <<'PY'
import sys
def read(path):
    return {k: float(v) for k, v in (line.split() for line in open(path))}
a, b = read(sys.argv[1]), read(sys.argv[2])
users = float(sys.argv[4]) / float(sys.argv[3])
print("\ngrowth from %s to %s generated users (%.1fx users; target at most 3x):" % (sys.argv[3], sys.argv[4], users))
for what, key, target in (("user list", "users.program", True), ("matrix", "matrix.program", True),
                          ("effective matrix", "effective.program", False),
                          ("ldapsearch users", "users.ldapsearch", False),
                          ("ldapsearch users+groups", "matrix.ldapsearch", False)):
    wall, cpu = b[key + ".wall"] / a[key + ".wall"], b[key + ".cpu"] / a[key + ".cpu"]
    verdict = ("  (target: %s)" % ("met" if max(wall, cpu) <= 3 else "missed")) if target else ""
    print("  %-24s wall %6.2f -> %6.2f s (%.2fx)   CPU %6.2f -> %6.2f s (%.2fx)%s" % (
        what, a[key + ".wall"], b[key + ".wall"], wall, a[key + ".cpu"], b[key + ".cpu"], cpu, verdict))
PY
fi
