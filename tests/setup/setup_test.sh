#!/usr/bin/env bash
# What scripts/setup.sh decides to install, over a table of machine states.
# It runs with a PATH of its own: the few system tools the set-up scripts
# use, and stand-ins for dpkg-query (answering from the case's package
# states), apt-get, sudo and npm (recording what they are asked, installing
# and fetching nothing), so that the test needs neither root nor a network.
# Usage: setup_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins, shared by every case; each reads the case's folder $CASE.
stubs=$work/stubs
mkdir -p "$stubs"
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f='${Status} ${Version}' PACKAGE, from $CASE/states
# ("PACKAGE STATUS... VERSION" a line; an unknown package fails as dpkg's does).
line=$(grep "^${!#} " "$CASE/states")
if [ -z "$line" ]; then
  echo "dpkg-query: no packages found matching ${!#}" >&2
  exit 1
fi
printf '%s' "${line#* }"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$CASE/calls"
if [ "$1" = install ] && [ -e "$CASE/apt-fails" ]; then
  echo "E: Unable to locate package ${!#}" >&2
  exit 100
fi
# Installing npm puts the npm stand-in on PATH.
if [ "$1" = install ]; then
  for p in "$@"; do
    [ "$p" != npm ] || ln -sf "$STUBS/npm.real" "$CASE/bin/npm"
  done
fi
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/bash
echo "sudo $1" >>"$CASE/calls"
exec "$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/bash
cat "$CASE/uid"
EOF
# npm view PACKAGE dist.integrity and npm pack --pack-destination DIR PACKAGE,
# for one made-up package holding every file fetch_duckdb.sh keeps.
mkdir -p "$work/package/package/src/duckdb/src/include"
for f in src/duckdb/src/include/duckdb.h libduckdb.so \
  src/duckdb/src/include/duckdb_extension.h; do
  echo "$f" >"$work/package/package/$f"
done
tar -czf "$stubs/package.tgz" -C "$work/package" package
cat >"$stubs/npm.real" <<'EOF'
#!/bin/bash
echo "npm $*" >>"$CASE/calls"
case "$1" in
  view)
    echo "sha512-$(node -e 'process.stdout.write(require("crypto")
      .createHash("sha512").update(require("fs").readFileSync(
        process.argv[1])).digest("base64"))' "$STUBS/package.tgz")" ;;
  pack)
    cp "$STUBS/package.tgz" "$3/package.tgz"
    [ ! -e "$CASE/npm-corrupts" ] || echo corrupt >>"$3/package.tgz" ;;
esac
EOF
chmod +x "$stubs"/*

tools=(bash env sed grep cat cp mktemp rm tee chmod dirname basename ls tar
  gzip mkdir mv ln node)
base="cmake make g++ binutils pkg-config libffi-dev libsimdjson-dev libsqlite3-dev sqlite3"

# new_case NAME: a new folder $CASE with a PATH of its own, every base
# package installed at version 1, uid 0 and an empty DuckDB cache.
new_case() {
  CASE=$work/$1
  mkdir -p "$CASE/bin" "$CASE/cache"
  local t
  for t in "${tools[@]}"; do ln -s "$(command -v "$t")" "$CASE/bin/$t"; done
  for t in dpkg-query apt-get id; do ln -s "$stubs/$t" "$CASE/bin/$t"; done
  ln -s "$stubs/npm.real" "$CASE/bin/npm"
  for t in $base; do echo "$t install ok installed 1"; done >"$CASE/states"
  echo 0 >"$CASE/uid"
  touch "$CASE/calls"
}
# state PACKAGE STATUS VERSION: the package's state on the case's machine.
state() {
  sed -i "/^$1 /d" "$CASE/states"
  echo "$*" >>"$CASE/states"
}
unknown() { sed -i "/^$1 /d" "$CASE/states"; }
# setup ARG...: runs setup.sh for the case, its output in out and err.
status=0
setup() {
  CASE=$CASE STUBS=$stubs PATH=$CASE/bin ZELVORA_DUCKDB_CACHE=$CASE/cache \
    ZELVORA_POLICY_RC_D=$CASE/policy-rc.d HOME=$CASE \
    "$CASE/bin/bash" "$scripts/setup.sh" "$@" >"$CASE/out" 2>"$CASE/err" ||
    status=$?
}
failures=0
fail() {
  echo "FAIL ${CASE##*/}: $*"
  for f in calls out err; do sed "s/^/  $f: /" "$CASE/$f"; done
  failures=$((failures + 1))
}
# expect STATUS PACKAGES...: setup.sh exited with STATUS, having asked
# apt-get to install exactly PACKAGES (in any order; none: apt-get unused).
expect() {
  local want=$1 asked
  shift
  [ "$status" -eq "$want" ] || fail "exit status $status, expected $want"
  asked=$(sed -n 's/^apt-get install -y //p' "$CASE/calls" | tr ' ' '\n' |
    sort | xargs)
  [ "$asked" = "$(printf '%s\n' "$@" | sort | xargs)" ] ||
    fail "installed '$asked', expected '$*'"
  if [ $# -gt 0 ] && [ "$want" -eq 0 ]; then
    [ "$(grep -c '^apt-get update' "$CASE/calls")" = 1 ] ||
      fail "apt-get update not run once"
    [ "$(grep -c 'installing with apt-get' "$CASE/out")" = 1 ] ||
      fail "did not say once what it installs"
  fi
  status=0
}
expect_error() {
  grep -q -- "$1" "$CASE/err" || fail "no message matching '$1'"
}

pg="postgresql-15 postgresql-server-dev-15"

# A new machine: the PostgreSQL server without its headers, nothing else of
# the tests', an empty DuckDB cache.
new_case new-machine
unknown libsimdjson-dev
state postgresql-15 install ok installed 15.18
state valgrind install ok installed 3.19
setup --duckdb valgrind $pg mariadb-server
expect 0 libsimdjson-dev mariadb-server $pg
[ -s "$CASE/cache/1.5.6/lib/libduckdb.so" ] || fail "DuckDB not fetched"
[ "$(grep -c '^npm pack' "$CASE/calls")" = 8 ] || fail "not 8 npm packs"
[ ! -e "$CASE/policy-rc.d" ] || fail "policy-rc.d left behind"

# Everything present, the DuckDB cache too: nothing asked, nothing said.
new_case everything-present
state mariadb-server install ok installed 10.11
state postgresql-15 install ok installed 15.18
state postgresql-server-dev-15 install ok installed 15.18
setup --duckdb $pg mariadb-server
: >"$CASE/calls"
setup --duckdb $pg mariadb-server
expect 0
grep -q '^npm pack' "$CASE/calls" && fail "npm asked again for a cached package"
[ -s "$CASE/out" ] || [ -s "$CASE/err" ] && fail "said something"

new_case server-without-headers
state postgresql-15 install ok installed 15.18
setup $pg
expect 0 $pg

new_case headers-without-server
state postgresql-server-dev-15 install ok installed 15.18
setup postgresql-server-dev-15
expect 0 $pg

new_case versions-differ
state postgresql-15 install ok installed 15.18
state postgresql-server-dev-15 install ok installed 15.17
setup $pg
expect 0 $pg

# Not wanted at all (the sample's set-up): a broken pair is left alone.
new_case pair-not-wanted
state postgresql-15 install ok installed 15.18
setup
expect 0

new_case removed-config-left
state libsimdjson-dev deinstall ok config-files 3.0.1
state valgrind unknown ok not-installed
state mariadb-server hold ok installed 10.11
setup valgrind mariadb-server
expect 0 libsimdjson-dev valgrind

new_case apt-get-fails
unknown sqlite3
touch "$CASE/apt-fails"
setup
expect 100 sqlite3
expect_error "E: Unable to locate package sqlite3"
expect_error "failed with status 100: .*apt-get install -y sqlite3"

new_case no-apt-get
unknown sqlite3
rm "$CASE/bin/apt-get"
setup
expect 1
expect_error "no apt-get.*by hand.*sqlite3"

new_case not-root-no-sudo
unknown sqlite3
echo 1000 >"$CASE/uid"
setup
expect 1
expect_error "needs root.*apt-get install sqlite3"

new_case not-root-sudo
unknown sqlite3
echo 1000 >"$CASE/uid"
ln -s "$stubs/sudo" "$CASE/bin/sudo"
setup
expect 0 sqlite3
grep -q '^sudo apt-get' "$CASE/calls" || fail "apt-get not run through sudo"

new_case no-npm
rm "$CASE/bin/npm"
setup --duckdb
expect 0 npm
[ -s "$CASE/cache/1.4.4/include/duckdb.h" ] || fail "DuckDB not fetched"

new_case integrity-differs
touch "$CASE/npm-corrupts"
setup --duckdb
expect 1
expect_error "integrity sha512-.*the registry says"
[ ! -e "$CASE/cache/1.4.4/include/duckdb.h" ] || fail "kept a bad package"

echo "setup: $failures check(s) failed"
[ "$failures" -eq 0 ]
