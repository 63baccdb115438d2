#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. Safe to run again.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev librapidcheck-dev libbenchmark-dev
          clang-format qt6-base-dev fonts-dejavu-core libcli11-dev nlohmann-json3-dev clang
          clang-tidy ccache nettle-dev
          dpkg-dev file lintian appstream man-db poppler-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
