#!/usr/bin/env bash
# Builds the release's Debian packages and its DuckDB extension repository
# into dist/ (emptied first), from one Release build configured for /usr
# (build/package/):
#
#   zelvora-udf-dev                 the SDK: headers in /usr/include/zelvora/,
#                                   the CMake package ZelvoraUDF, the
#                                   pkg-config module zelvora-udf
#   zelvora-udf-host                the reference host, with its man page
#   zelvora-udf-json-array-sort     libjson_array_sort.so in the host
#                                   engine's UDF directory
#   sqlite3-json-array-sort         the SQLite extension in /usr/lib/sqlite3/
#   postgresql-15-json-array-sort   the PostgreSQL extension
#   mariadb-plugin-json-array-sort  the MariaDB module, and its CREATE
#                                   FUNCTION statement in /usr/share/
#   json_array_sort-VERSION-duckdb-linux_amd64.tar.gz
#                                   v<DuckDB version>/linux_amd64/ for each
#                                   DuckDB version the build targets
#
# Every package takes the files of one install component (cmake --install
# --component, staged under DESTDIR), stripped as Debian strips them, and
# the version of the project (CMakeLists.txt), which packaging/changelog's
# first entry must name. Depends: is what dpkg-shlibdeps finds the files
# link, and the engine that loads them. lintian checks each package and
# fails the run on an error.
source "$(dirname "$0")/lib/steps.sh"
cd "$(dirname "$0")/.."
root=$PWD

# DuckDB's headers, the engines' headers and servers (their directories are
# the packages'), dpkg-shlibdeps, help2man for the man page, lintian.
scripts/setup.sh --duckdb postgresql-15 postgresql-server-dev-15 mariadb-server \
  libmariadbd-dev dpkg-dev file help2man lintian
jobs=${JOBS:-$(nproc)}
build=$root/build/package
dist=$root/dist
stage=$build/stage
maintainer="zelvora UDF maintainers <maintainers@users.noreply.c-seed-ba09b42d.example>"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZELVORA_BUILD_TESTS=OFF
cmake --build "$build" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$version" != "$logged" ]; then
  echo "packaging/changelog's first entry is $logged, the project is $version:" \
    "add an entry for $version" >&2
  exit 1
fi
# The date of that entry dates every file, so that a rebuild of one
# version gives the same archives.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
pg_config=$(sed -n 's/^PG_CONFIG:FILEPATH=//p' "$build/CMakeCache.txt")
pg_major=$("$pg_config" --version | sed -E 's/^PostgreSQL ([0-9]+).*/\1/')
sqlite_version=$(dpkg-query -W -f='${Version}' libsqlite3-dev | sed 's/-[^-]*$//')
mariadb_version=$(dpkg-query -W -f='${Version}' libmariadbd-dev |
  sed -E 's/^([0-9]+:[0-9]+\.[0-9]+).*/\1/')

rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage/debian"

# The copyright file: the LICENSE, as Debian's machine-readable format
# gives it (MIT is "Expat" there), and DuckDB's for its headers when the
# package being made, $dir, holds them.
copyright() {
  printf '%s\n' \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "Upstream-Name: zelvora-udf" "" "Files: *" \
    "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "License: Expat"
  sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /'
  # DuckDB's C extension API headers, which the SDK's package carries.
  local duckdb=usr/include/zelvora/duckdb
  if [ -e "$dir/$duckdb/LICENSE" ]; then
    printf '%s\n' "" "Files: $duckdb/duckdb.h $duckdb/duckdb_extension.h" \
      "Copyright: $(sed -n 's/^Copyright //p' "$dir/$duckdb/LICENSE")" \
      "License: Expat"
    sed -n '/^Permission/,$p' "$dir/$duckdb/LICENSE" | sed 's/^$/./; s/^/ /'
  fi
}

# Strips ELF files as dh_strip does: symbols and notes that a debugger
# wants, never the code or the dynamic symbols.
strip_elf() {
  local file
  while IFS= read -r -d '' file; do
    case $(file -b "$file") in
      *"shared object"*)
        strip --remove-section=.comment --remove-section=.note \
          --strip-unneeded "$file" ;;
      *ELF*executable*)
        strip --remove-section=.comment --remove-section=.note "$file" ;;
    esac
  done < <(find "$1" -type f -print0)
}

# package NAME ARCH SECTION DEPENDS SUGGESTS SYNOPSIS COMPONENT...: writes
# dist/NAME_VERSION_ARCH.deb from the COMPONENTs and what $stage/debian/NAME
# already holds, its description's long text on standard input. DEPENDS is
# added to what the files link.
package() {
  local name=$1 arch=$2 section=$3 depends=$4 suggests=$5 synopsis=$6
  shift 6
  local dir=$stage/debian/$name component doc linked elves=() file
  for component in "$@"; do
    DESTDIR=$dir cmake --install "$build" --component "$component" >/dev/null
  done
  strip_elf "$dir"
  doc=$dir/usr/share/doc/$name
  mkdir -p "$doc"
  copyright >"$doc/copyright"
  gzip -9n <packaging/changelog >"$doc/changelog.gz"
  find "$dir" -type d -exec chmod 755 {} +
  find "$dir" -type f -exec chmod 644 {} +
  [ ! -d "$dir/usr/bin" ] || chmod 755 "$dir"/usr/bin/*

  while IFS= read -r -d '' file; do
    file -b "$stage/$file" | grep -q '^ELF' && elves+=("$file")
  done < <(cd "$stage" && find "debian/$name" -type f -print0)
  mkdir -p "$dir/DEBIAN"
  linked=""
  if [ ${#elves[@]} -gt 0 ]; then
    printf 'Source: zelvora-udf\n\nPackage: %s\nArchitecture: any\n' "$name" \
      >"$stage/debian/control"
    # Warnings off: the engines' modules leave the engine's own functions
    # to be bound when it loads them.
    linked=$(cd "$stage" && dpkg-shlibdeps -O --warnings=0 "${elves[@]}" |
      sed -n 's/^shlibs:Depends=//p')
  fi
  depends=$linked${linked:+${depends:+, }}$depends

  (cd "$dir" && find usr -type f -print0 | sort -z | xargs -0 md5sum) \
    >"$dir/DEBIAN/md5sums"
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$dir" | cut -f1)"
    [ -z "$depends" ] || echo "Depends: $depends"
    [ -z "$suggests" ] || echo "Suggests: $suggests"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $synopsis"
    sed 's/^$/./; s/^/ /'
  } >"$dir/DEBIAN/control"
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$dir" \
    "$dist/${name}_${version}_${arch}.deb" >/dev/null
  echo "dist/${name}_${version}_${arch}.deb"
}

function_note="json_array_sort(json, order, column, n, desc) takes the text of a
JSON array of objects, orders the objects by the string under the field
order, and returns the strings under the field column, cut to n and joined
with commas."

package zelvora-udf-dev all libdevel "" "cmake, pkg-config" \
  "SDK for zelvora UDF libraries (C++17 headers)" sdk <<EOF
The headers that the zelvora host engine and every library of user-defined
functions share (zelvora/udf/zelvora_udf.h, zelvora/base/), the CMake
package ZelvoraUDF, whose zelvora_add_udf() builds a UDF library that
exports its functions and nothing else, and the pkg-config module
zelvora-udf.
EOF

# The man page, from the host's --help, whose first paragraph, its usage,
# help2man makes the SYNOPSIS once it reads as GNU's does: "Usage: " and
# then "  or:  " before each further form, one line a form.
cat >"$stage/usage.awk" <<'EOF'
!body && /^$/ { print form; body = 1 }
body { print; next }
/^usage: / { program = $2; form = "Usage: " substr($0, 8); next }
{ sub(/^ +/, "") }
$1 == program { print form; form = "  or:  " $0; next }
{ form = form " " $0 }
EOF
mkdir -p "$stage/help"
printf '#!/bin/sh\n"%s" "$@" | awk -f "%s"\n' "$build/host/zelvora-udf-host" \
  "$stage/usage.awk" >"$stage/help/zelvora-udf-host"
chmod 755 "$stage/help/zelvora-udf-host"
man=$stage/debian/zelvora-udf-host/usr/share/man/man1
mkdir -p "$man"
help2man --no-info --version-string="$version" \
  --name="call a function of a zelvora UDF library" \
  "$stage/help/zelvora-udf-host" | gzip -9n >"$man/zelvora-udf-host.1.gz"
package zelvora-udf-host amd64 utils "" \
  zelvora-udf-json-array-sort \
  "reference host for zelvora UDF libraries" host <<EOF
zelvora-udf-host loads a UDF library with dlopen and calls
json_array_sort, or a UDF of one string argument, on a JSON text or on
one text per line, as the zelvora host engine does.
EOF

package zelvora-udf-json-array-sort amd64 libs "" zelvora-udf-host \
  "json_array_sort UDF library for the zelvora host engine" library <<EOF
$function_note

The library, libjson_array_sort.so, lies in the engine's UDF directory,
/usr/lib/x86_64-linux-gnu/zelvora-udf/.
EOF

package sqlite3-json-array-sort amd64 database \
  "libsqlite3-0 (>= $sqlite_version)" sqlite3 \
  "json_array_sort SQL function for SQLite" sqlite <<EOF
$function_note

The sqlite3 shell loads it by its path:
 .load /usr/lib/sqlite3/json_array_sort_sqlite
EOF

package "postgresql-$pg_major-json-array-sort" amd64 database \
  "postgresql-$pg_major" "" \
  "json_array_sort function for PostgreSQL $pg_major" postgresql <<EOF
$function_note

The extension takes text, json and jsonb documents: CREATE EXTENSION
json_array_sort in a database adds it.
EOF

# The statement that registers the function, which an administrator runs
# on a running server (a package's scripts may find none), in place of the
# script that the binding writes into share/json_array_sort/.
mariadb_dir=$stage/debian/mariadb-plugin-json-array-sort
DESTDIR=$mariadb_dir cmake --install "$build" --component mariadb >/dev/null
rm -r "$mariadb_dir/usr/share/json_array_sort"
share=$mariadb_dir/usr/share/mariadb-plugin-json-array-sort
mkdir -p "$share"
printf '%s\n' \
  "-- Registers json_array_sort, once per server: mariadb < this file" \
  "CREATE FUNCTION IF NOT EXISTS json_array_sort RETURNS STRING" \
  "  SONAME 'json_array_sort_mariadb.so';" >"$share/json_array_sort.sql"
package mariadb-plugin-json-array-sort amd64 database \
  "mariadb-server (>= $mariadb_version)" "" \
  "json_array_sort UDF for MariaDB" <<EOF
$function_note

The module lies in the server's plugin directory; register the function
once per server with
 mariadb < /usr/share/mariadb-plugin-json-array-sort/json_array_sort.sql
EOF

# The DuckDB repository, as the install component lays it out.
DESTDIR="" cmake --install "$build" --component duckdb \
  --prefix "$stage/duckdb" >/dev/null
archive=json_array_sort-$version-duckdb-linux_amd64.tar.gz
tar -C "$stage/duckdb" --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$SOURCE_DATE_EPOCH" -cf - . | gzip -9n >"$dist/$archive"
echo "dist/$archive"

# lintian fails the run on an error; its warnings are listed.
lintian --fail-on error "$dist"/*.deb
