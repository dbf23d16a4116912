#!/usr/bin/env bash
# Runs a command next to a throw-away Samba AD domain controller.
#
#   scripts/dc/with-dc.sh COMMAND [ARG...]
#   e.g. scripts/dc/with-dc.sh ctest --preset default -L directory
#
# The DC lives in a private network and mount namespace on loopback: its own /etc/hosts,
# /etc/resolv.conf (pointing at the DC's DNS), /run/samba, /var/log/samba and /var/lib/samba.
# Nothing of the machine's own files changes and nothing leaves the machine. The test domain of
# tests/directory/test-domain.json is loaded, a Kerberos ticket is taken for its Kerberos user,
# and COMMAND runs inside the namespace with the variables below. Every process of the
# namespace is stopped on every way out. Needs root.
#
#   UGL_DC_URI, UGL_DC_LDAPS_URI     ldap:// and ldaps:// URIs of the DC
#   UGL_DC_CA_FILE                   the DC's CA certificate
#   UGL_DC_WRONG_CA_FILE             a CA that did not sign the DC's certificate
#   UGL_DC_BASE_DN                   the domain's naming context
#   UGL_DC_USER, UGL_DC_PASSWORD     the domain administrator (user principal name)
#   UGL_TEST_DOMAIN                  the fixture file that was loaded (UGL_DC_FIXTURE, or the test domain)
#   KRB5_CONFIG, KRB5CCNAME          client Kerberos configuration and the ticket cache
#
# UGL_DC_KEEP_LOGS=DIR copies the DC's logs there before the working folder goes away.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "with-dc: needs root (network and mount namespaces)" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
# UGL_DC_FIXTURE: another domain to load (the benchmarks load a large one).
fixture=${UGL_DC_FIXTURE:-$root/tests/directory/test-domain.json}
py=/usr/bin/python3 # Samba's Python modules belong to the system's interpreter

say() { printf 'with-dc: %s\n' "$*" >&2; }
now() { date +%s.%N; }
since() { "$py" -c 'import sys; print("%.1f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$1" "$(now)"; }
field() {
  "$py" -c 'import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
for key in sys.argv[2:]:
    d = d[key] if isinstance(d, dict) else next(u for u in d if u["name"] == key)
print(d)' "$fixture" "$@"
}

realm=$(field realm)
netbios=$(field netbiosName)
dns_domain=$(field dnsDomain)
base_dn=$(field baseDn)
host=$(field dcHost)
admin_pass=$(field adminPassword)
krb_user=$(field kerberosUser)
krb_pass=$(field users "$krb_user" password)
fqdn=$host.$dns_domain

work=$(mktemp -d /tmp/ugl-dc.XXXXXX)
holder=""
holder_ns=""
own_net=$(readlink /proc/self/ns/net)
own_mnt=$(readlink /proc/self/ns/mnt)

# Every process whose network namespace is the holder's: the DC, its children, the command.
ns_pids() {
  local pattern
  [ -n "$holder_ns" ] && [ "$holder_ns" != "$own_net" ] || return 0
  pattern=${holder_ns//[/\\[}
  pattern=${pattern//]/\\]}
  # Processes come and go while find walks /proc; its complaints about them do not matter.
  { find /proc/[0-9]*/ns -maxdepth 1 -name net -lname "$pattern" 2>/dev/null || true; } |
    sed 's|^/proc/\([0-9]*\)/.*|\1|'
}

cleanup() {
  local rc=$? pids t0 deadline
  trap - EXIT INT TERM
  set +e # a hiccup here must not leave the DC running
  t0=$(now)
  pids=$(ns_pids)
  if [ -n "$pids" ]; then
    kill -TERM $pids 2>/dev/null || true
    deadline=$(($(date +%s%N) + 3000000000))
    while pids=$(ns_pids) && [ -n "$pids" ] && [ "$(date +%s%N)" -lt "$deadline" ]; do
      sleep 0.1
    done
    if [ -n "$pids" ]; then
      say "killing what did not end on TERM within 3 s: $(ps -o comm= -p "${pids//$'\n'/,}" 2>/dev/null | sort | uniq -c | tr -s ' \n' ' ')"
      kill -KILL $pids 2>/dev/null || true
    fi
    say "domain controller stopped in $(since "$t0") s"
  elif [ -n "$holder" ]; then
    kill -KILL "$holder" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  if [ -n "${UGL_DC_KEEP_LOGS:-}" ]; then
    mkdir -p "$UGL_DC_KEEP_LOGS" && cp -r "$work/log" "$work/samba.out" "$UGL_DC_KEEP_LOGS/" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  say "$*"
  if [ -f "$work/samba.out" ]; then tail -n 20 "$work/samba.out" >&2; fi
  exit 1
}

# The holder keeps the namespaces alive; everything else enters them with nsenter.
unshare --net --mount --propagation private -- sleep infinity &
holder=$!
for i in $(seq 100); do
  net=$(readlink "/proc/$holder/ns/net" 2>/dev/null || true)
  mnt=$(readlink "/proc/$holder/ns/mnt" 2>/dev/null || true)
  if [ -n "$net" ] && [ -n "$mnt" ] && [ "$net" != "$own_net" ] && [ "$mnt" != "$own_mnt" ]; then
    holder_ns=$net
    break
  fi
  sleep 0.05
done
[ -n "$holder_ns" ] || fail "could not create the private namespaces (unshare --net --mount)"

in_ns() { nsenter --target "$holder" --net --mount -- "$@"; }

mkdir -p "$work/etc" "$work/run" "$work/log" "$work/lib" "$work/dc"
printf '127.0.0.1 localhost\n127.0.0.1 %s %s\n' "$fqdn" "$host" >"$work/etc/hosts"
printf 'nameserver 127.0.0.1\nsearch %s\n' "$dns_domain" >"$work/etc/resolv.conf"
: >"$work/etc/empty.conf"
cat >"$work/krb5.conf" <<EOF
[libdefaults]
    default_realm = $realm
    dns_lookup_realm = false
    dns_lookup_kdc = false
    rdns = false
    dns_canonicalize_hostname = false

[realms]
    $realm = {
        kdc = $fqdn
    }

[domain_realm]
    .$dns_domain = $realm
    $dns_domain = $realm
EOF

# The mounts happen only where the mount namespace is provably not the machine's own.
in_ns bash -c '
  set -e
  [ "$(readlink /proc/self/ns/mnt)" != "$1" ] || { echo "with-dc: not in a private mount namespace" >&2; exit 1; }
  ip link set lo up
  mount --bind "$2/etc/hosts" /etc/hosts
  mount --bind "$2/etc/resolv.conf" /etc/resolv.conf
  mkdir -p /run/samba /var/log/samba /var/lib/samba
  mount --bind "$2/run" /run/samba
  mount --bind "$2/log" /var/log/samba
  mount --bind "$2/lib" /var/lib/samba
' _ "$own_mnt" "$work" || fail "could not prepare the namespace"

t0=$(now)
in_ns samba-tool domain provision -s "$work/etc/empty.conf" --targetdir="$work/dc" \
  --realm="$realm" --domain="$netbios" --server-role=dc --dns-backend=SAMBA_INTERNAL \
  --host-name="$host" --host-ip=127.0.0.1 --adminpass="$admin_pass" \
  --option="interfaces=lo" --option="bind interfaces only=yes" --option="dns forwarder=" \
  >"$work/provision.out" 2>&1 || { cat "$work/provision.out" >&2; fail "provisioning failed"; }
conf=$work/dc/etc/smb.conf
# Provisioning keeps only some options; a throw-away DC needs no synced writes either.
"$py" - "$conf" <<'EOF'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
wanted = ["ldb:nosync = true", "interfaces = lo", "bind interfaces only = yes", "dns forwarder ="]
keys = [w.split("=")[0].strip() for w in wanted]
present = [line.split("=")[0].strip() for line in text.splitlines() if "=" in line]
add = "".join("\t%s\n" % w for w, k in zip(wanted, keys) if k not in present)
open(path, "w", encoding="utf-8").write(text.replace("[global]\n", "[global]\n" + add, 1))
EOF
t_provision=$(since "$t0")

t0=$(now)
in_ns "$py" "$root/scripts/dc/load-domain.py" "$conf" "$fixture" || fail "loading the test domain failed"
t_load=$(since "$t0")

t0=$(now)
in_ns samba -F -s "$conf" </dev/null >"$work/samba.out" 2>&1 &
samba_pid=$!
ready=0
for i in $(seq 120); do
  kill -0 "$samba_pid" 2>/dev/null || fail "samba ended while starting"
  if in_ns ldapsearch -x -LLL -o nettimeout=2 -H ldap://127.0.0.1 -s base -b '' defaultNamingContext \
    >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.5
done
[ "$ready" = 1 ] || fail "LDAP did not answer within 60 s"
t_ldap=$(since "$t0")

export KRB5_CONFIG=$work/krb5.conf
export KRB5CCNAME=FILE:$work/krb5cc
ready=0
for i in $(seq 60); do
  if printf '%s\n' "$krb_pass" | in_ns kinit "$krb_user@$realm" >"$work/kinit.out" 2>&1; then
    ready=1
    break
  fi
  sleep 0.5
done
[ "$ready" = 1 ] || { cat "$work/kinit.out" >&2; fail "kinit $krb_user@$realm failed for 30 s"; }

ready=0
for i in $(seq 60); do
  if in_ns "$py" -c 'import dns.resolver, sys; dns.resolver.resolve(sys.argv[1], "SRV", lifetime=2)' \
    "_ldap._tcp.dc._msdcs.$dns_domain" >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.5
done
[ "$ready" = 1 ] || fail "the DC's DNS did not resolve _ldap._tcp.dc._msdcs.$dns_domain within 30 s"

ca=$work/dc/private/tls/ca.pem
for i in $(seq 20); do [ -s "$ca" ] && break; sleep 0.5; done
[ -s "$ca" ] || fail "the DC wrote no CA certificate"

# A CA that signed nothing of the DC's, for the refusal tests.
if command -v openssl >/dev/null; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Wrong test CA" -keyout "$work/wrong-ca.key" -out "$work/wrong-ca.pem" >/dev/null 2>&1
else
  "$py" - "$work/wrong-ca.pem" <<'EOF'
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(x509.oid.NameOID.COMMON_NAME, "Wrong test CA")])
now = datetime.datetime.utcnow()
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
        .public_key(key.public_key()).serial_number(x509.random_serial_number())
        .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=2))
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256()))
open(sys.argv[1], "wb").write(cert.public_bytes(serialization.Encoding.PEM))
EOF
fi
say "domain controller ready: provision ${t_provision} s, load ${t_load} s, start to LDAP ${t_ldap} s"

export UGL_DC_URI=ldap://$fqdn
export UGL_DC_LDAPS_URI=ldaps://$fqdn
export UGL_DC_CA_FILE=$ca
export UGL_DC_WRONG_CA_FILE=$work/wrong-ca.pem
export UGL_DC_BASE_DN=$base_dn
export UGL_DC_USER=Administrator@$dns_domain
export UGL_DC_PASSWORD=$admin_pass
export UGL_TEST_DOMAIN=$fixture

# In the background so that a signal reaches the trap at once; the cleanup ends the command too.
in_ns bash -c 'cd "$1" && shift && exec "$@"' _ "$PWD" "$@" &
set +e
wait $!
rc=$?
set -e
exit "$rc"
