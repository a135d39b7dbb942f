#!/usr/bin/env bash
# Fetches the DuckDB files that the DuckDB extension and its tests need from
# the npm registry, each package checked against the registry's sha512
# integrity, into a cache that the build finds:
#
#   CACHE/1.4.4/include/duckdb.h, duckdb_extension.h   (npm duckdb@1.4.4)
#   CACHE/1.3.0/lib/libduckdb.so  (@duckdb/node-bindings-linux-x64@1.3.0-alpha.21)
#   CACHE/1.4.4/lib/libduckdb.so    (@duckdb/node-bindings-linux-x64@1.4.4-r.4)
#   CACHE/1.5.6/lib/libduckdb.so    (@duckdb/node-bindings-linux-x64@1.5.6-r.1)
#   CACHE/2.0.0/node_modules/       DuckDB's Node API, @duckdb/node-api@2.0.0-r.1
#                                   and what it needs, for the package test
#
# CACHE is ZELVORA_DUCKDB_CACHE, by default ~/.cache/zelvora-udf/duckdb (the
# CMake cache variable of the same name tells the build). A package already
# in the cache, with the integrity it was checked against, is not fetched
# again.
# Usage: scripts/fetch_duckdb.sh
source "$(dirname "$0")/lib/steps.sh"

cache=${ZELVORA_DUCKDB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvora-udf/duckdb}

# The packages: PACKAGE@VERSION DIR FILE..., FILE... being paths inside the
# package, kept in CACHE/DIR by their base names, in include/ for headers and
# lib/ for libraries; a FILE of "." keeps the whole package, as npm installs
# it, in CACHE/DIR/node_modules/.
packages=(
  "duckdb@1.4.4 1.4.4 src/duckdb/src/include/duckdb.h src/duckdb/src/include/duckdb_extension.h"
  "@duckdb/node-bindings-linux-x64@1.3.0-alpha.21 1.3.0 libduckdb.so"
  "@duckdb/node-bindings-linux-x64@1.4.4-r.4 1.4.4 libduckdb.so"
  "@duckdb/node-bindings-linux-x64@1.5.6-r.1 1.5.6 libduckdb.so"
  "@duckdb/node-api@2.0.0-r.1 2.0.0 ."
  "@duckdb/node-bindings@2.0.0-r.1 2.0.0 ."
  "@duckdb/node-bindings-linux-x64@2.0.0-r.1 2.0.0 ."
  "detect-libc@2.1.2 2.0.0 ."
)

# kept PACKAGE FILE: where FILE of PACKAGE is kept, under CACHE/DIR.
kept() {
  case "$2" in
    .) echo "node_modules/${1%@*}" ;;
    *.h) echo "include/$(basename "$2")" ;;
    *) echo "lib/$(basename "$2")" ;;
  esac
}

# present PACKAGE DIR FILE...: whether the cache holds every FILE of PACKAGE,
# fetched and checked before.
present() {
  local package=$1 dir=$cache/$2 f
  shift 2
  [ -s "$dir/.${package//[@\/]/_}.integrity" ] || return 1
  for f in "$@"; do
    [ -e "$dir/$(kept "$package" "$f")" ] || return 1
  done
}

# fetch PACKAGE DIR FILE...: fetches PACKAGE, checks it against the
# registry's integrity and puts its FILEs into the cache.
fetch() {
  local package=$1 dir=$cache/$2
  shift 2
  local expected work tarball actual f
  expected=$(npm view "$package" dist.integrity)
  if [ -z "$expected" ]; then
    echo "$steps_script: the registry gave no integrity for $package" >&2
    return 1
  fi
  work=$(mktemp -d)
  quietly npm pack --pack-destination "$work" "$package"
  tarball=$(ls "$work"/*.tgz)
  actual=sha512-$(node -e '
    const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write(require("crypto").createHash("sha512")
      .update(data).digest("base64"));' "$tarball")
  if [ "$actual" != "$expected" ]; then
    echo "$steps_script: $package: integrity $actual, the registry says" \
      "$expected" >&2
    rm -rf "$work"
    return 1
  fi
  local members=() place
  for f in "$@"; do members+=("package/${f%.}"); done
  tar -xzf "$tarball" -C "$work" "${members[@]}"
  for f in "$@"; do
    place=$dir/$(kept "$package" "$f")
    mkdir -p "$(dirname "$place")"
    rm -rf "$place"
    mv "$work/package/${f%.}" "$place"
  done
  echo "$expected" >"$dir/.${package//[@\/]/_}.integrity"
  rm -rf "$work"
}

needed=()
for entry in "${packages[@]}"; do
  # shellcheck disable=SC2086
  present $entry || needed+=("$entry")
done
if [ ${#needed[@]} -gt 0 ]; then
  echo "$steps_script: fetching from npm into $cache: ${needed[*]%% *}"
  for entry in "${needed[@]}"; do
    # shellcheck disable=SC2086
    fetch $entry
  done
fi
