#!/usr/bin/env bash
# Fetches the DuckDB files that the DuckDB extension and its tests need from
# the npm registry, each package checked against the registry's sha512
# integrity, into a cache that the build finds:
#
#   CACHE/1.4.4/include/duckdb.h, duckdb_extension.h   (npm duckdb@1.4.4)
#   CACHE/1.4.4/lib/libduckdb.so    (@duckdb/node-bindings-linux-x64@1.4.4-r.4)
#   CACHE/1.5.6/lib/libduckdb.so    (@duckdb/node-bindings-linux-x64@1.5.6-r.1)
#
# CACHE is ZELVORA_DUCKDB_CACHE, by default ~/.cache/zelvora-udf/duckdb (the
# CMake cache variable of the same name tells the build). A package already
# in the cache, with the integrity it was checked against, is not fetched
# again.
# Usage: scripts/fetch_duckdb.sh
set -euo pipefail

cache=${ZELVORA_DUCKDB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvora-udf/duckdb}

# fetch PACKAGE@VERSION DIR FILE...: extracts FILE... (paths inside the
# package) from the package into CACHE/DIR, by their base names, into
# include/ for headers and lib/ for libraries.
fetch() {
  local package=$1 dir=$cache/$2
  shift 2
  local stamp=$dir/.${package//[@\/]/_}.integrity
  local expected
  if [ -s "$stamp" ]; then
    local present=1 f
    for f in "$@"; do
      [ -e "$dir/$(place "$f")/$(basename "$f")" ] || present=0
    done
    [ $present = 1 ] && return 0
  fi
  expected=$(npm view "$package" dist.integrity)
  if [ -z "$expected" ]; then
    echo "fetch_duckdb: no integrity for $package from the registry" >&2
    return 1
  fi
  local work
  work=$(mktemp -d)
  (cd "$work" && npm pack --silent "$package" >/dev/null)
  local tarball
  tarball=$(ls "$work"/*.tgz)
  local actual
  actual=sha512-$(node -e '
    const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write(require("crypto").createHash("sha512")
      .update(data).digest("base64"));' "$tarball")
  if [ "$actual" != "$expected" ]; then
    echo "fetch_duckdb: $package: integrity $actual, the registry says" \
      "$expected" >&2
    rm -rf "$work"
    return 1
  fi
  local members=() f
  for f in "$@"; do members+=("package/$f"); done
  tar -xzf "$tarball" -C "$work" "${members[@]}"
  for f in "$@"; do
    mkdir -p "$dir/$(place "$f")"
    mv "$work/package/$f" "$dir/$(place "$f")/"
  done
  echo "$expected" >"$stamp"
  rm -rf "$work"
  echo "fetch_duckdb: $package in $dir"
}

place() {
  case "$1" in
    *.h) echo include ;;
    *) echo lib ;;
  esac
}

fetch duckdb@1.4.4 1.4.4 src/duckdb/src/include/duckdb.h \
  src/duckdb/src/include/duckdb_extension.h
fetch @duckdb/node-bindings-linux-x64@1.4.4-r.4 1.4.4 libduckdb.so
fetch @duckdb/node-bindings-linux-x64@1.5.6-r.1 1.5.6 libduckdb.so
