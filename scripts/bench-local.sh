#!/usr/bin/env bash
# The user list of this computer's own accounts (--target .), read through NSS, at 20,000 and
# 100,000 local users. Needs root.
#
#   scripts/bench-local.sh [ROUNDS]          (default 3)
#   UGL_BENCH_LOCAL_SIZES="1000 5000"        other sizes (the smoke run uses small ones)
#
# bench_make_local_accounts writes passwd, group, shadow and login.defs for each size; every
# export runs the released program in a mount namespace of its own with private propagation,
# where those files are bind-mounted over the ones in /etc, so that getpwent & co. read them.
# The machine's own /etc is never touched: each run checks that its mount namespace is not
# the one this script started in, and that / does not propagate mounts back, before it
# mounts anything; the mounts end with the namespace. Sizes alternate within each round.
# Prints per run the wall time, the CPU time (user + system), the peak resident memory and
# the rows written, then the median of each size and the growth between the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-3}
sizes=${UGL_BENCH_LOCAL_SIZES:-"20000 100000"}

if [ "$(id -u)" -ne 0 ]; then
  echo "bench-local: needs root (a mount namespace with the account files mounted over /etc)" >&2
  exit 2
fi
# The fixture files must be what NSS reads: files first, and no cache answering instead.
for database in passwd group shadow; do
  first=$(awk -v key="$database:" '$1 == key { print $2 }' /etc/nsswitch.conf)
  if [ -n "$first" ] && [ "$first" != files ]; then
    echo "bench-local: /etc/nsswitch.conf reads $database from \"$first\" first; the fixtures need files" >&2
    exit 1
  fi
done
for socket in /run/nscd/socket /var/run/nscd/socket; do
  if [ -S "$socket" ]; then
    echo "bench-local: nscd is running ($socket): it would answer from its cache" >&2
    exit 1
  fi
done

cmake --preset release >/dev/null
cmake --build --preset release --target UserGroupList bench_make_local_accounts
program=$PWD/build/release/app/UserGroupList

work=$(mktemp -d /tmp/ugl-bench-local.XXXXXX)
trap 'rm -rf "$work"' EXIT
for n in $sizes; do
  build/release/bench/bench_make_local_accounts "$work/$n" "$n"
done
own_mnt=$(readlink /proc/self/ns/mnt)

# One export of size $1 in round $2; appends "size wall cpu maxrss rows" to $work/runs.
run_once() {
  local n=$1 round=$2 out=$work/users-$1-$2.txt times=$work/time-$1-$2
  unshare --mount --propagation private -- bash -c '
    set -e
    [ "$(readlink /proc/self/ns/mnt)" != "$1" ] || { echo "bench-local: not in a private mount namespace" >&2; exit 1; }
    if awk '\''$5 == "/" && / shared:/ { found = 1 } END { exit !found }'\'' /proc/self/mountinfo; then
      echo "bench-local: / still propagates mounts to the machine" >&2
      exit 1
    fi
    for file in passwd group shadow login.defs; do
      mount --bind "$2/$file" "/etc/$file"
    done
    exec /usr/bin/time -f "%e %U %S %M" -o "$3" "$4" --target . --user-list "$5"
  ' _ "$own_mnt" "$work/$n" "$times" "$program" "$out"
  local rows
  rows=$(($(wc -l <"$out") - 1)) # the header line
  local wall user sys rss cpu
  read -r wall user sys rss <"$times"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  printf '%s %s %s %s %s\n' "$n" "$wall" "$cpu" "$rss" "$rows" >>"$work/runs"
  printf '%8s users, round %s: wall %6.2f s, CPU %6.2f s, peak %7d KB, %s rows\n' \
    "$n" "$round" "$wall" "$cpu" "$rss" "$rows"
  # Every normal user but the locked hundredth, and root: the export read the fixture.
  local expected=$((n - n / 100 + 1))
  if [ "$rows" -ne "$expected" ]; then
    echo "bench-local: $rows rows for $n users, expected $expected" >&2
    exit 1
  fi
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for n in $sizes; do
    run_once "$n" "$round"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
previous=""
for n in $sizes; do
  wall=$(awk -v n="$n" '$1 == n { print $2 }' "$work/runs" | median)
  cpu=$(awk -v n="$n" '$1 == n { print $3 }' "$work/runs" | median)
  rss=$(awk -v n="$n" '$1 == n { print $4 }' "$work/runs" | median)
  line=$(printf '%8s users: median wall %.2f s, CPU %.2f s, peak %d KB' "$n" "$wall" "$cpu" "$rss")
  if [ -n "$previous" ]; then
    read -r pn pwall pcpu <<<"$previous"
    line+=$(awk -v n="$n" -v pn="$pn" -v w="$wall" -v pw="$pwall" -v c="$cpu" -v pc="$pcpu" \
      'BEGIN { printf "; %.1fx the users of %d: wall %.2fx, CPU %.2fx", n / pn, pn, w / pw, c / pc }')
  fi
  echo "$line"
  previous="$n $wall $cpu"
done
