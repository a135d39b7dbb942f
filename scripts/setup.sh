#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when any is missing,
# and fetches DuckDB's headers and libraries from npm (fetch_duckdb.sh).
# Usage: scripts/setup.sh [EXTRA_PACKAGE...]
set -euo pipefail

packages=(cmake make g++ clang binutils pkg-config libsimdjson-dev libgtest-dev
  libsqlite3-dev sqlite3 "$@")
# npm for DuckDB, unless a node installation brings its own.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
# PostgreSQL's server and its headers must be of one version: when either
# is wanted, and one is missing or their versions differ, both are installed
# (or brought up to date) together.
installed_version() {
  { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null || true; } |
    sed -n 's/^install ok installed //p'
}
if printf '%s\n' "${packages[@]}" |
  grep -qxE 'postgresql-15|postgresql-server-dev-15'; then
  server=$(installed_version postgresql-15)
  headers=$(installed_version postgresql-server-dev-15)
  if [ -z "$server" ] || [ "$server" != "$headers" ]; then
    missing+=(postgresql-15 postgresql-server-dev-15)
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # The packaged servers are not started (the tests start their own, and
  # in a container a service may not start at all): invoke-rc.d asks
  # policy-rc.d, which refuses while the packages are installed.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

"$(dirname "$0")/fetch_duckdb.sh"
