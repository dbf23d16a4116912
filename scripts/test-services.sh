#!/usr/bin/env bash
# The test stack's Samba, winbind and Kerberos services, which the packages enable for the next
# boot. The tests start their own daemons inside private namespaces and need none of them.
#   disable  turns off each one that is installed and enabled (systemctl, or update-rc.d where
#            there is no systemctl); both also remove the /etc/rc?.d start links
#   check    fails, naming it, when one is enabled at boot (by systemctl is-enabled, a link in
#            /etc/systemd/system/*.wants, or a start link in /etc/rc?.d) or a daemon of theirs
#            runs in this computer's own namespaces (a throw-away controller of the tests runs
#            in namespaces of its own and does not count)
set -euo pipefail

services=(smbd nmbd samba-ad-dc winbind krb5-kdc krb5-admin-server)
daemons=(/usr/sbin/smbd /usr/sbin/nmbd /usr/sbin/samba /usr/sbin/winbindd /usr/sbin/krb5kdc /usr/sbin/kadmind)

installed() { [ -e "/lib/systemd/system/$1.service" ] || [ -e "/etc/init.d/$1" ]; }
has_systemctl() { command -v systemctl >/dev/null; }

enabled_by() {
  local s=$1
  if has_systemctl && [ -e "/lib/systemd/system/$s.service" ] &&
    [ "$(systemctl is-enabled "$s.service" 2>/dev/null)" = enabled ]; then
    echo "systemctl is-enabled"
  fi
  compgen -G "/etc/systemd/system/*.wants/$s.service" >/dev/null && echo "/etc/systemd/system/*.wants/$s.service"
  compgen -G "/etc/rc[2345S].d/S*$s" >/dev/null && echo "/etc/rc?.d/S*$s"
  true
}

disable() {
  for s in "${services[@]}"; do
    installed "$s" || continue
    [ -n "$(enabled_by "$s")" ] || continue
    echo "Not starting $s at boot: the tests need none of the test stack's services."
    if has_systemctl && [ -e "/lib/systemd/system/$s.service" ]; then
      systemctl disable --quiet "$s.service"
    elif [ -e "/etc/init.d/$s" ]; then
      update-rc.d "$s" disable >/dev/null
    fi
  done
}

running_here() {
  local own_mnt own_net pid exe
  own_mnt=$(readlink /proc/self/ns/mnt)
  own_net=$(readlink /proc/self/ns/net)
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    for d in "${daemons[@]}"; do
      [ "$exe" = "$d" ] || continue
      if [ "$(readlink "$dir/ns/mnt" 2>/dev/null)" = "$own_mnt" ] &&
        [ "$(readlink "$dir/ns/net" 2>/dev/null)" = "$own_net" ]; then
        echo "$pid $exe"
      fi
    done
  done
}

check() {
  local bad=0 how
  for s in "${services[@]}"; do
    installed "$s" || continue
    how=$(enabled_by "$s")
    if [ -n "$how" ]; then
      echo "$s is enabled at boot ($(echo "$how" | paste -sd, -))" >&2
      bad=1
    fi
  done
  how=$(running_here)
  if [ -n "$how" ]; then
    echo "running as a service: $(echo "$how" | paste -sd, -)" >&2
    bad=1
  fi
  if [ "$bad" = 0 ]; then
    echo "No Samba, winbind or Kerberos service enabled at boot or running."
  fi
  return "$bad"
}

case "${1:-check}" in
disable) disable ;;
check) check ;;
*)
  echo "usage: $0 disable|check" >&2
  exit 2
  ;;
esac
