#!/usr/bin/env bash
# Builds the Debian package of the program (build/package/usergrouplist_<version>_<arch>.deb)
# from the app preset with CPack, lists its files and dependencies, and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
cmake --preset app >/dev/null
cmake --build --preset app
rm -rf build/package
cpack --config build/app/CPackConfig.cmake -B build/package
deb=$(ls build/package/usergrouplist_*.deb)
dpkg-deb --field "$deb" Package Version Depends Recommends
dpkg-deb --contents "$deb"
echo "lintian:"
lintian --fail-on error --display-info "$deb"
echo "Built $deb"
