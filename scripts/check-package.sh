#!/usr/bin/env bash
# Builds the Debian package in an already built tree and checks it: what it installs
# (dpkg-deb -c), lintian with no error, and the AppStream metadata. Usage: check-package.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rm -f "$build"/dvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/dvel_*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for file in usr/bin/dvel usr/bin/velctl usr/lib/dvel/dvel-print.so usr/share/applications/dvel.desktop \
  usr/share/metainfo/org.quorvane.dvel.metainfo.xml usr/share/man/man1/dvel.1.gz \
  usr/share/man/man1/velctl.1.gz usr/share/bash-completion/completions/velctl \
  usr/share/doc/dvel/copyright usr/share/doc/dvel/changelog.gz \
  usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/dvel.png; do
  grep -q " \./$file\$" <<<"$contents" || {
    echo "the package lacks /$file"
    exit 1
  }
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || {
  echo "the package does not depend on the Qt libraries"
  exit 1
}
appstreamcli validate --no-net data/package/dvel.metainfo.xml
lintian --fail-on error "$deb"
echo "package: ok ($deb)"
