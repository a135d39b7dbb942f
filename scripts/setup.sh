#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when any is missing.
# Usage: scripts/setup.sh [EXTRA_PACKAGE...]
set -euo pipefail

packages=(cmake make g++ clang binutils pkg-config libsimdjson-dev libgtest-dev
  libsqlite3-dev sqlite3 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
