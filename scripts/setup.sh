#!/usr/bin/env bash
# Installs the Debian packages that the build needs, and those named on the
# command line, when any is missing; with --duckdb also fetches DuckDB's
# headers and libraries from npm (fetch_duckdb.sh), installing npm first
# where there is none. Says once what it installs, and nothing when nothing
# is missing.
# Usage: scripts/setup.sh [--duckdb] [PACKAGE...]
#
# The environment may name, for the set-up's own test:
#   ZELVORA_POLICY_RC_D  the policy file that keeps the packaged servers from
#                        starting while they install (/usr/sbin/policy-rc.d)
source "$(dirname "$0")/lib/steps.sh"

duckdb=0
if [ "${1:-}" = --duckdb ]; then
  duckdb=1
  shift
fi
wanted=(cmake make g++ binutils pkg-config libffi-dev libsimdjson-dev
  libsqlite3-dev sqlite3 "$@")
# npm for DuckDB, unless a node installation brings its own.
if [ $duckdb = 1 ] && ! command -v npm >/dev/null; then
  wanted+=(npm)
fi

# installed_version PACKAGE: the version dpkg has installed, or nothing when
# it has none (never seen, removed, its configuration alone left, or half
# installed).
installed_version() {
  local status
  status=$(dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null) || true
  case "$status" in
    "install ok installed "* | "hold ok installed "*) echo "${status##* }" ;;
  esac
}

missing=()
want() {
  local p
  for p in "${missing[@]}"; do
    [ "$p" != "$1" ] || return 0
  done
  missing+=("$1")
}
for p in "${wanted[@]}"; do
  [ -n "$(installed_version "$p")" ] || want "$p"
done
# PostgreSQL's server and its headers must be of one version: when either
# is wanted, and one is missing or their versions differ, both are installed
# (or brought up to date) together.
if printf '%s\n' "${wanted[@]}" |
  grep -qxE 'postgresql-15|postgresql-server-dev-15'; then
  server=$(installed_version postgresql-15)
  headers=$(installed_version postgresql-server-dev-15)
  if [ -z "$server" ] || [ "$server" != "$headers" ]; then
    want postgresql-15
    want postgresql-server-dev-15
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if ! command -v apt-get >/dev/null; then
    echo "$steps_script: this machine has no apt-get; install these Debian" \
      "packages (or your system's own) by hand, then run it again:" \
      "${missing[*]}" >&2
    exit 1
  elif [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "$steps_script: installing packages needs root, and there is no" \
        "sudo: run it as root, or install by hand first:" \
        "apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "$steps_script: installing with apt-get: ${missing[*]}"
  # The packaged servers are not started (the tests start their own, and
  # in a container a service may not start at all): invoke-rc.d asks
  # policy-rc.d, which refuses while the packages are installed.
  policy=${ZELVORA_POLICY_RC_D:-/usr/sbin/policy-rc.d}
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
  fi
  quietly "${sudo[@]}" apt-get update
  quietly "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y "${missing[@]}"
fi

if [ $duckdb = 1 ]; then
  "$(dirname "$0")/fetch_duckdb.sh"
fi
