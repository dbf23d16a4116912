#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the project needs, only when some are missing:
#   run      build the program and run it (scripts/run.sh)
#   test     run plus the test stack: test libraries, the throw-away domain controller, the
#            checks of the installed files (scripts/test.sh)
#   package  run plus the tools that build and check the Debian package (scripts/package.sh)
#   fuzz     run plus clang and its libFuzzer runtime, for the fuzz preset (docs/fuzzing.md)
# The test stack's Samba, winbind and Kerberos services are left disabled and stopped: they
# serve the tests only, inside private namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."

use="${1:-test}"
run_packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools
  nlohmann-json3-dev
  libldap-dev libsasl2-dev libsasl2-modules-gssapi-mit
  help2man locales
  fonts-noto-cjk
  xvfb xauth
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev time
  python3
  desktop-file-utils appstream
  # The throw-away domain controller the directory tests run against.
  samba samba-ad-dc samba-ad-provision winbind smbclient ldap-utils krb5-user
  iproute2 util-linux
)
package_packages=(dpkg-dev file fakeroot lintian desktop-file-utils appstream)
fuzz_packages=(clang libclang-rt-14-dev)

case "$use" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
fuzz) packages=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
*)
  echo "usage: $0 [run|test|package|fuzz]" >&2
  exit 2
  ;;
esac

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Keep the server packages from starting daemons on every interface while they install.
  policy=/usr/sbin/policy-rc.d
  placed_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo_cmd tee "$policy" >/dev/null
    $sudo_cmd chmod 755 "$policy"
    placed_policy=1
  fi
  cleanup() { if [ "$placed_policy" = 1 ]; then $sudo_cmd rm -f "$policy"; fi; }
  trap cleanup EXIT

  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$use" = test ]; then
  # The packages enable their services for the next boot; the tests start their own.
  $sudo_cmd scripts/test-services.sh disable
fi
