#!/usr/bin/env bash
# Exits 0 when this machine can run the throw-away domain controller (root, network and mount
# namespaces); otherwise prints why on one line and exits 1.
if [ "$(id -u)" -ne 0 ]; then
  echo "Directory tests not run: the throw-away domain controller needs root (network namespaces)."
  exit 1
fi
if ! unshare --net --mount true 2>/dev/null; then
  echo "Directory tests not run: this machine does not allow network and mount namespaces (unshare --net --mount)."
  exit 1
fi
for tool in samba samba-tool ldapsearch kinit nsenter; do
  if ! command -v "$tool" >/dev/null; then
    echo "Directory tests not run: $tool is missing (scripts/install-deps.sh installs it)."
    exit 1
  fi
done
exit 0
