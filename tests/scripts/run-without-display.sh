#!/usr/bin/env bash
# scripts/run.sh for this computer (--machine) with no display, on a computer that has joined
# no domain: it must print the program's message with what was read, and return instead of
# waiting on a dialog nobody can see. The computer's configuration is a fixture: smb.conf is
# mounted in a private mount namespace (checked before anything is mounted) and krb5.conf is
# named by KRB5_CONFIG, so the machine's own /etc is never touched. Needs root.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${UGL_PRIVATE_MOUNTS:-}" != 1 ]; then
  exec unshare --mount --propagation private env UGL_PRIVATE_MOUNTS=1 "$0" "$@"
fi
if [ "$(readlink /proc/self/ns/mnt)" = "$(readlink /proc/1/ns/mnt)" ]; then
  echo "not in a mount namespace of its own: nothing is mounted" >&2
  exit 1
fi

fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
printf '[global]\n   workgroup = WORKGROUP\n   security = user\n' >"$fixture/smb.conf"
printf '[libdefaults]\n   rdns = false\n' >"$fixture/krb5.conf"
if [ -e /etc/samba/smb.conf ]; then
  mount --bind "$fixture/smb.conf" /etc/samba/smb.conf
  smb_state="/etc/samba/smb.conf says security = user"
else
  smb_state="/etc/samba/smb.conf does not exist"
fi
export KRB5_CONFIG="$fixture/krb5.conf"

status=0
timeout 900 env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 scripts/run.sh --machine >"$fixture/out" 2>&1 || status=$?
cat "$fixture/out"
fail() {
  echo "run-without-display: $1" >&2
  exit 1
}
[ "$status" != 124 ] || fail "scripts/run.sh did not return within 15 minutes"
[ "$status" = 3 ] || fail "exit status $status, expected 3 (not a domain member)"
grep -qx "ドメイン環境でしか動きません" "$fixture/out" || fail "the message is missing"
grep -qF "$smb_state" "$fixture/out" || fail "the message does not say what smb.conf holds"
grep -qF "$fixture/krb5.conf sets no default_realm" "$fixture/out" || fail "the message does not name krb5.conf"
echo "run-without-display: scripts/run.sh printed the message and returned with status 3"
