#!/usr/bin/env bash
# The release as its users get it: builds the packages (scripts/package.sh),
# installs them with apt-get, which resolves their Depends:, and then, from
# the installed files only,
#   - checks that each installed module holds the code and the exported
#     names of the build's own (BUILD_DIR), and the DuckDB archive its
#     extension;
#   - builds examples/trim against the installed SDK with CMake and with
#     pkg-config and calls it through the installed host;
#   - runs the installed host on samples/orders.json with the installed
#     library, and sqlite3 with the installed extension;
#   - creates the extension on a PostgreSQL server and registers the
#     function with the packaged statement on a MariaDB server, servers that
#     it starts (cmake/engines/postgresql_server.sh, cmake/engines/mariadb_server.sh);
#   - installs a higher version of the SQLite package over it, whose
#     extension answers and registers the function as before;
#   - installs a higher version of the PostgreSQL package over it: a view
#     on extension version 1.0 answers in a new session, and again after
#     ALTER EXTENSION json_array_sort UPDATE, where the bigint form answers;
#     and of the MariaDB package: the registered function answers in a new
#     session, and once the server restarts on the upgraded module;
#   - INSTALLs the extension from the unpacked archive, whose folders must
#     all hold the build's extension, in DuckDB releases old and new, by the
#     C API and by the guide's Node program (docs/duckdb.md) on DuckDB's
#     Node API, and upgrades an installed older release in place with FORCE
#     INSTALL;
# and at the end purges the packages, checks that none of their files is
# left, removes the packages that apt-get brought in for them, and puts
# back the files that were in their places before (a cmake --install's).
#
# Usage: run.sh, as root or with sudo, with the environment:
#   BUILD_DIR       the Release build whose artifacts the packages must hold
#   WORK            a scratch directory, emptied first
#   PG_BINDIR       the PostgreSQL server's programs, of the pg_config on
#                   the PATH
#   DUCKDB_SQLTEST  the DuckDB test client; DUCKDB_CACHE, where
#                   scripts/fetch_duckdb.sh put DuckDB's libraries and its
#                   Node API
#   DUCKDB_VERSIONS the DuckDB versions whose folders the archive holds
#   DUCKDB_CLIENT_VERSIONS, DUCKDB_NODE_VERSION
#                   those to install it in, by the test client and by the
#                   Node API
#   RELEASE_VERSION the project's version
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
expected=desk,chair,lamp,shelf,rug,mirror
sample=$src/samples/orders.json
udf_dir=/usr/lib/x86_64-linux-gnu/zelvora-udf

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# check WHAT ANSWER: the answer must be the sample's.
check() {
  [ "$2" = "$expected" ] || fail "$1 answered '$2', not '$expected'"
  echo "ok: $1"
}
installed_packages() {
  dpkg-query -W -f='${Status} ${binary:Package}\n' |
    sed -n 's/^install ok installed //p' | sort
}

rm -rf "$WORK"
mkdir -p "$WORK/saved"
chmod 755 "$WORK"
"$src/scripts/package.sh"
debs=("$src"/dist/*.deb)
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
installed_packages >"$WORK/packages_before"
for name in "${names[@]}"; do
  ! grep -qxF "$name" "$WORK/packages_before" ||
    fail "$name is installed on this machine: the test would remove it"
done

# The packages' paths, and those of them that are there now.
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^\.\?$'
done | sort -u >"$WORK/paths"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "$path"
    [ -d "$path" ] || (cd / && cp -a --parents "${path#/}" "$WORK/saved")
  fi
done <"$WORK/paths" >"$WORK/present"

cleanup() {
  local status=$? new
  trap - EXIT
  $sudo apt-get purge -y -qq "${names[@]}" >"$WORK/purge.log" 2>&1 ||
    { cat "$WORK/purge.log"; status=1; }
  # None of their files is left, nor a folder that they brought.
  while IFS= read -r path; do
    if { [ -e "$path" ] || [ -L "$path" ]; } &&
      ! grep -qxF "$path" "$WORK/present"; then
      echo "FAIL: $path is left after the purge" >&2
      status=1
    fi
  done <"$WORK/paths"
  new=$(installed_packages | comm -13 "$WORK/packages_before" -)
  if [ -n "$new" ]; then
    echo "purging what the packages brought in: $new"
    # shellcheck disable=SC2086
    $sudo apt-get purge -y -qq $new >>"$WORK/purge.log" 2>&1 || status=1
  fi
  (cd "$WORK/saved" && find . ! -type d -print0 |
    xargs -0 -r -I{} $sudo cp -a --parents {} /) || status=1
  [ $status -eq 0 ] && echo "ok: purged, the machine as it was"
  exit $status
}
trap cleanup EXIT

(cd "$src" && $sudo apt-get install -y -qq ./dist/*.deb) >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "apt-get install ./dist/*.deb"; }

# install_newer DEB: the package of DEB, re-packed with a higher Version
# (dpkg-deb -R, then -b), installed over it with apt-get as a user installs
# a newer one. The next release stands in for itself: this build.
install_newer() {
  local deb=$1 name newer
  name=$(dpkg-deb -f "$deb" Package)
  newer=$(dpkg-deb -f "$deb" Version)+repack1
  rm -rf "$WORK/newer"
  dpkg-deb -R "$deb" "$WORK/newer"
  sed -i "s/^Version: .*/Version: $newer/" "$WORK/newer/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz -b "$WORK/newer" \
    "$WORK/${name}_${newer}_amd64.deb" >/dev/null
  $sudo apt-get install -y -qq "$WORK/${name}_${newer}_amd64.deb" \
    >"$WORK/upgrade.log" 2>&1 ||
    { cat "$WORK/upgrade.log"; fail "apt-get install of $name $newer"; }
  [ "$(dpkg-query -W -f='${Version}' "$name")" = "$newer" ] ||
    fail "$name $newer is not what is installed"
}

# Each installed module holds the build's code and exports what it does.
same_code() {
  local installed=$1 built=$2 section
  for section in .text .rodata; do
    objcopy -O binary -j "$section" "$installed" "$WORK/installed.bin"
    objcopy -O binary -j "$section" "$built" "$WORK/built.bin"
    cmp -s "$WORK/installed.bin" "$WORK/built.bin" ||
      fail "$installed: its $section is not that of $built"
  done
  [ "$(nm -D --defined-only "$installed")" = "$(nm -D --defined-only "$built")" ] ||
    fail "$installed does not export what $built does"
}
same_code "$udf_dir/libjson_array_sort.so" "$BUILD_DIR/libjson_array_sort.so"
same_code /usr/bin/zelvora-udf-host "$BUILD_DIR/host/zelvora-udf-host"
same_code /usr/lib/sqlite3/json_array_sort_sqlite.so \
  "$BUILD_DIR/adapters/sqlite/json_array_sort_sqlite.so"
same_code "$(pg_config --pkglibdir)/json_array_sort.so" \
  "$BUILD_DIR/adapters/postgresql/json_array_sort.so"
same_code /usr/lib/mysql/plugin/json_array_sort_mariadb.so \
  "$BUILD_DIR/adapters/mariadb/json_array_sort_mariadb.so"
repository=$WORK/duckdb/repository
mkdir -p "$repository"
tar -C "$repository" -xzf "$src/dist/json_array_sort-$RELEASE_VERSION-duckdb-linux_amd64.tar.gz"
for version in $DUCKDB_VERSIONS; do
  cmp "$repository/v$version/linux_amd64/json_array_sort.duckdb_extension" \
    "$BUILD_DIR/json_array_sort.duckdb_extension"
done
echo "ok: the installed modules are the build's"

# examples/trim against the installed SDK: with CMake (its own
# CMakeLists.txt, unchanged), and with pkg-config.
trim_input='  hello, world '
cp -r "$src/examples/trim" "$WORK/trim"
if ! { cmake -S "$WORK/trim" -B "$WORK/trim/build" -DCMAKE_PREFIX_PATH=/usr &&
  cmake --build "$WORK/trim/build"; } >"$WORK/trim.log" 2>&1; then
  cat "$WORK/trim.log"
  fail "examples/trim with CMake"
fi
grep -qx 'ZelvoraUDF_DIR:PATH=/usr/share/cmake/ZelvoraUDF' "$WORK/trim/build/CMakeCache.txt" ||
  fail "CMake found another SDK than the installed one"
(
  cd "$WORK/trim"
  export PKG_CONFIG_PATH=/usr/share/pkgconfig
  include=$(pkg-config --variable=includedir zelvora-udf)
  [ "$(realpath "$include")" = /usr/include/zelvora ] ||
    fail "pkg-config gives the include folder '$include'"
  echo '{ global: trim; local: *; };' >trim.map
  # trim's signature in the library, for the host (docs/sdk.md).
  printf '#include "trim.cc"\n#include "udf/bindings/signature.h"\nZELVORA_UDF_DESCRIBE(trim)\n' >trim_udf.cc
  # shellcheck disable=SC2046
  g++ -std=c++17 -O2 -fPIC -fvisibility=hidden $(pkg-config --cflags zelvora-udf) \
    -shared trim_udf.cc -o libtrim.so -Wl,--version-script=trim.map -Wl,-z,defs
)
for lib in "$WORK/trim/build/libtrim.so" "$WORK/trim/libtrim.so"; do
  [ "$(nm -D --defined-only "$lib" | awk '{print $NF}')" = trim ] ||
    fail "$lib exports more than trim"
  answer=$(printf '%s' "$trim_input" | /usr/bin/zelvora-udf-host --lib "$lib" --function trim)
  [ "$answer" = "hello, world" ] || fail "trim of $lib answered '$answer'"
done
echo "ok: examples/trim with the installed SDK, through the installed host"

# The man page gives the host's usage as its SYNOPSIS, every form of it,
# and none of it in the DESCRIPTION.
page=$(zcat /usr/share/man/man1/zelvora-udf-host.1.gz)
synopsis=$(sed -n '/^\.SH SYNOPSIS$/,/^\.SH /p' <<<"$page" | sed '1d;$d' |
  sed 's/\\f[A-Z]//g; s/\\[,/]//g; s/\\-/-/g; s/^\.B //' | tr '\n' ' ')
forms=$(/usr/bin/zelvora-udf-host --help | sed '/^$/q' | sed 's/^usage: //' |
  awk 'NR > 1 && $1 == "zelvora-udf-host" { print ".br" } { print }' |
  tr -s ' \n' '  ' | sed 's/^ //')
[ "$(tr -s ' ' <<<"$synopsis")" = "$forms" ] ||
  fail "the man page's SYNOPSIS is '$synopsis', --help's usage '$forms'"
! grep -qi '^usage:' <<<"$page" || fail "the man page's DESCRIPTION holds the usage"
echo "ok: the man page's SYNOPSIS"

check "the host" "$(/usr/bin/zelvora-udf-host --lib "$udf_dir/libjson_array_sort.so" \
  --order customer --column item "$sample")"

sqlite_sample() {
  sqlite3 :memory: '.load /usr/lib/sqlite3/json_array_sort_sqlite' \
    "SELECT json_array_sort(readfile('$sample'), 'customer', 'item', -1, 0);"
}
sqlite_catalog() {
  sqlite3 :memory: '.load /usr/lib/sqlite3/json_array_sort_sqlite' \
    "SELECT * FROM pragma_function_list WHERE name = 'json_array_sort';"
}
check sqlite3 "$(sqlite_sample)"
# An upgrade of the SQLite package: the same function, as it was registered.
catalog=$(sqlite_catalog)
install_newer "$src"/dist/sqlite3-json-array-sort_*.deb
check "sqlite3 after the package's upgrade" "$(sqlite_sample)"
[ "$(sqlite_catalog)" = "$catalog" ] ||
  fail "SQLite's json_array_sort is '$(sqlite_catalog)' after the upgrade, '$catalog' before"

(
  source "$src/cmake/engines/postgresql_server.sh"
  start_server main
  # sql DATABASE: a new session, the sample as :'doc'.
  sql() {
    "$PG_BINDIR/psql" -X -At -h "$pg_tmp/main" -p 5432 -U postgres -d "$1" \
      -q -v ON_ERROR_STOP=1 -v doc="$(cat "$sample")"
  }
  check "PostgreSQL" "$(sql postgres <<'EOF'
CREATE EXTENSION json_array_sort;
SELECT json_array_sort(:'doc'::jsonb, 'customer', 'item');
EOF
  )"

  # A database on 1.0, with a view that calls the function, through an
  # upgrade of the package (install_newer).
  sql postgres <<<'CREATE DATABASE upgraded;'
  sql upgraded <<'EOF'
CREATE EXTENSION json_array_sort VERSION '1.0';
CREATE TABLE orders (doc jsonb);
INSERT INTO orders VALUES (:'doc');
CREATE VIEW items AS
  SELECT json_array_sort(doc, 'customer', 'item', -1) AS items FROM orders;
EOF
  check "a view on 1.0" "$(sql upgraded <<<'SELECT items FROM items;')"
  install_newer "$src"/dist/postgresql-*-json-array-sort_*.deb
  check "the view on 1.0, in a session after the package's upgrade" \
    "$(sql upgraded <<<'SELECT items FROM items;')"
  [ "$(sql upgraded <<<"ALTER EXTENSION json_array_sort UPDATE;
    SELECT extversion FROM pg_extension WHERE extname = 'json_array_sort';")" = 1.1 ] ||
    fail "ALTER EXTENSION json_array_sort UPDATE did not reach 1.1"
  check "the view on 1.0, updated to 1.1" "$(sql upgraded <<<'SELECT items FROM items;')"
  check "the bigint form" "$(sql upgraded \
    <<<"SELECT json_array_sort(doc, 'customer', 'item', (-1)::bigint) FROM orders;")"
  check_logs
)

(
  unset MARIADB_MODULE
  source "$src/cmake/engines/mariadb_server.sh"
  start_server main
  mdb_client main </usr/share/mariadb-plugin-json-array-sort/json_array_sort.sql
  answer() {
    mdb_client main -N -e "SELECT CONVERT(json_array_sort(
      '$(cat "$sample")', 'customer', 'item', -1, FALSE) USING utf8mb4)"
  }
  check "MariaDB" "$(answer)"
  # The function registered from the package, through an upgrade of it:
  # the server's loaded module, then the new one, loaded by a restart from
  # mysql.func's row.
  install_newer "$src"/dist/mariadb-plugin-json-array-sort_*.deb
  check "MariaDB, in a session after the package's upgrade" "$(answer)"
  restart_server main
  check "MariaDB, restarted on the upgraded module" "$(answer)"
  check_logs
)

# An older release for the upgrade in place: the archive's extension with
# v0.9.0 in its footer's field of the extension's version, the fifth of its
# 32-byte fields, 384 bytes from the end (cmake/src/duckdb_append_footer.cc).
older=$WORK/duckdb/older
for version in $DUCKDB_CLIENT_VERSIONS; do
  mkdir -p "$older/v$version/linux_amd64"
  file=$older/v$version/linux_amd64/json_array_sort.duckdb_extension
  cp "$repository/v$version/linux_amd64/json_array_sort.duckdb_extension" "$file"
  at=$(($(stat -c %s "$file") - 384))
  head -c 32 /dev/zero | dd of="$file" bs=1 seek=$at conv=notrunc status=none
  printf v0.9.0 | dd of="$file" bs=1 seek=$at conv=notrunc status=none
done

for version in $DUCKDB_CLIENT_VERSIONS; do
  [ -e "$DUCKDB_CACHE/$version/lib/libduckdb.so" ] ||
    fail "no DuckDB $version in $DUCKDB_CACHE (scripts/fetch_duckdb.sh fetches it)"
  for test in duckdb duckdb_upgrade; do
    WORK=$WORK/duckdb DUCKDB_VERSION=v$version REPOSITORY=$repository \
      OLDER=$older SAMPLES_DIR=$src/samples RELEASE_VERSION=$RELEASE_VERSION \
      LD_LIBRARY_PATH=$DUCKDB_CACHE/$version/lib \
      "$DUCKDB_SQLTEST" "$here/$test.test" || fail "DuckDB $version: $test"
  done
  echo "ok: DuckDB $version, and an older release upgraded in place"
done

# The guide's Node program, as a user runs it from the top of the checkout,
# in a home folder of its own, where DuckDB keeps what it installs.
node=$WORK/duckdb/node
modules=$DUCKDB_CACHE/$DUCKDB_NODE_VERSION/node_modules
[ -d "$modules/@duckdb/node-api" ] ||
  fail "no DuckDB Node API in $modules (scripts/fetch_duckdb.sh fetches it)"
mkdir -p "$node/home"
ln -s "$modules" "$node/node_modules"
sed -n '/^<!-- block: node-install -->$/,/^```$/p' "$src/docs/duckdb.md" |
  sed '1,2d;$d' >"$node/json_array_sort.mjs"
check "DuckDB $DUCKDB_NODE_VERSION by its Node API" "$(cd "$src" &&
  HOME=$node/home node "$node/json_array_sort.mjs" "$repository")"
[ -e "$node/home/.duckdb/extensions/v$DUCKDB_NODE_VERSION/linux_amd64/json_array_sort.duckdb_extension" ] ||
  fail "the Node API's DuckDB is not $DUCKDB_NODE_VERSION"
