#!/usr/bin/env bash
# Installs the package that scripts/package.sh built as an administrator would (apt-get install
# ./file.deb), runs the installed program (--version, and an export of the demo host without a
# display), validates its desktop entry and metainfo, then removes it and checks that none of
# its files is left. It changes what is installed on this machine: CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(ls "$PWD"/build/package/usergrouplist_*.deb)
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$deb"

echo "== /usr/bin/UserGroupList --version"
/usr/bin/UserGroupList --version

echo "== export of the demo host without a display"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  /usr/bin/UserGroupList --demo --user-list users.txt --matrix groupmember.csv)
for f in users.txt groupmember.csv; do
  [ -s "$work/$f" ] || { echo "$f was not written" >&2; exit 1; }
  echo "$f: $(wc -l <"$work/$f") lines"
done

echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate /usr/share/applications/org.usergrouplist.UserGroupList.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.usergrouplist.UserGroupList.metainfo.xml
man -w UserGroupList

echo "== apt-get remove --purge usergrouplist"
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get remove --purge -y -qq usergrouplist
left=0
for f in $files /usr/share/doc/usergrouplist; do
  if [ -e "$f" ]; then
    echo "left after removal: $f" >&2
    left=1
  fi
done
if dpkg-query -W -f='${Status}\n' usergrouplist 2>/dev/null | grep -q installed; then
  echo "usergrouplist is still known to dpkg" >&2
  left=1
fi
[ "$left" = 0 ] && echo "Removed: none of its $(echo "$files" | wc -l) files is left."
exit "$left"
