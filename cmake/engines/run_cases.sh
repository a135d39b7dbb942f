#!/usr/bin/env bash
# Runs a UDF's case files in one engine: the reference host, or an engine's
# own client on the UDF's module, one client run for all the cases (and for
# PostgreSQL and MariaDB, a server of the run's own, stopped at the end).
# zelvora_add_udf_tests() makes a ctest test of each engine that runs this.
#
# Usage: run_cases.sh ENGINE CASES..., ENGINE one of host, sqlite,
# postgresql, mariadb, duckdb, with the environment:
#   CASES_TOOL      zelvora_udf_cases, which writes the engine's script and
#                   checks its output against the cases
#   SIGNATURES      the UDF's NAME.signatures
#   MODULE          the engine's module (for the host, the UDF library)
#   MODULE_SQL      PostgreSQL: the extension's script (MODULE_PATHNAME is
#                   replaced by MODULE); MariaDB: its CREATE FUNCTION script
#                   (none: json_array_sort's)
#   HOST            the host: zelvora-udf-host
#   SQLITE3         the sqlite3 shell (default: sqlite3 on PATH)
#   PG_BINDIR       PostgreSQL: the server's programs (pg_config --bindir)
#   DUCKDB_CLIENT   DuckDB: duckdb_sqltest (duckdb_sqltest.cc)
#   DUCKDB_LIBRARY_DIR
#                   DuckDB: the folder of the version's libduckdb.so
#   ENGINE_PRELOAD  SQLite: LD_PRELOAD for the shell (a sanitizer's runtime,
#                   which a sanitized module needs)
#   SQL_NAMES       ,FUNCTION=NAME... for the functions that the engine
#                   calls by another name (MariaDB's trim_text)
#   WORK            a directory for the script and the client's output
# Exit 0 when every case gives its result, 1 when one does not (each named
# by its file and line), 77 (skipped) when the engine cannot run here.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
engine=$1
shift

skip() {
  echo "SKIPPED: $engine: $*"
  exit 77
}

# Writes the script, runs CLIENT... on it (the script's path as its last
# argument), and checks what it printed.
run_client() {
  "$CASES_TOOL" script "$engine" "$SIGNATURES" "${MODULE:-}" "${cases[@]}" \
    >"$WORK/$engine.sql"
  "$@" "$WORK/$engine.sql" >"$WORK/$engine.out" 2>&1 || true
  "$CASES_TOOL" check "$engine" "$SIGNATURES" "$WORK/$engine.out" \
    "${cases[@]}"
}

cases=("$@")
mkdir -p "$WORK"
case "$engine" in
  host)
    [ -x "${HOST:-}" ] || skip "no zelvora-udf-host"
    exec "$CASES_TOOL" host "$SIGNATURES" "$HOST" "$MODULE" "${cases[@]}"
    ;;
  sqlite)
    sqlite3=${SQLITE3:-$(command -v sqlite3 || true)}
    [ -n "$sqlite3" ] || skip "no sqlite3 shell"
    sqlite_batch() {
      LD_PRELOAD=${ENGINE_PRELOAD:-} "$sqlite3" -batch :memory: <"$1"
    }
    run_client sqlite_batch
    ;;
  duckdb)
    [ -x "${DUCKDB_CLIENT:-}" ] || skip "no DuckDB client"
    [ -f "${DUCKDB_LIBRARY_DIR:-}/libduckdb.so" ] ||
      skip "no libduckdb.so in '${DUCKDB_LIBRARY_DIR:-}'"
    export LD_LIBRARY_PATH=$DUCKDB_LIBRARY_DIR
    run_client "$DUCKDB_CLIENT" --script
    ;;
  postgresql)
    [ -x "${PG_BINDIR:-}/initdb" ] && [ -x "$PG_BINDIR/psql" ] ||
      skip "no PostgreSQL server programs in '${PG_BINDIR:-}'"
    source "$here/postgresql_server.sh"
    start_server cases
    psql_cases() {
      "$PG_BINDIR/psql" -X -q -A -t -h "$pg_tmp/cases" -p 5432 -U postgres \
        -d postgres "$@"
    }
    # The extension's functions, created from its script without
    # installing it: its module by the path of the build.
    sed -e '/^\\echo/d' -e "s|MODULE_PATHNAME|$MODULE|g" "$MODULE_SQL" \
      >"$WORK/functions.sql"
    psql_cases -v ON_ERROR_STOP=1 -f "$WORK/functions.sql" >/dev/null
    status=0
    run_client psql_cases -v ON_ERROR_STOP=0 -f || status=1
    check_logs || status=1
    exit $status
    ;;
  mariadb)
    command -v mariadbd >/dev/null && command -v mariadb-install-db >/dev/null ||
      skip "no MariaDB server programs"
    export MARIADB_MODULE=$MODULE MARIADB_FUNCTIONS=${MODULE_SQL:-}
    source "$here/mariadb_server.sh"
    start_server cases
    mariadb_cases() {
      mdb_client cases json_array_sort_test --batch --skip-column-names \
        --force <"$1"
    }
    status=0
    run_client mariadb_cases || status=1
    check_logs || status=1
    exit $status
    ;;
  *)
    echo "run_cases.sh: no engine '$engine'" >&2
    exit 2
    ;;
esac
