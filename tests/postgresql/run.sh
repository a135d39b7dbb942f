#!/usr/bin/env bash
# Runs one suite of the PostgreSQL extension's SQL tests (sql/NAME.sql, with
# its output expected in expected/NAME.out) through pg_regress, on servers
# that it starts for the run (cmake/engines/postgresql_server.sh) and stops at the end:
#
#   regress         one server: the suite's files, generated rows included,
#                   whose answers are those of libjson_array_sort.so
#   across_servers  three servers joined with postgres_fdw
#   out_of_memory   one server whose processes may map only 1.5 GB
#
# After the suite, no server's log may show a backend that crashed.
#
# Usage: run.sh SUITE, with the environment:
#   PG_BINDIR      the server's programs (pg_config --bindir)
#   PG_REGRESS     pg_regress
#   WORK           a directory for pg_regress's output (results, diffs)
#   UDF_HOST, UDF_LIBRARY, WORKLOAD_ROWS
#                  for regress: zelvora-udf-host, libjson_array_sort.so and
#                  the generator of the rows
# The extension must be installed in the server's directories.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=$1
source "$here/../../cmake/engines/postgresql_server.sh"
source "$here/../support/workload_answers.sh"

# Runs the named tests of sql/ with pg_regress on the first server; on a
# difference, prints it.
regress() {
  mkdir -p "$WORK/$suite"
  if ! "$PG_REGRESS" --bindir="$PG_BINDIR" --inputdir="$here" \
    --outputdir="$WORK/$suite" --host="$pg_tmp/${pg_servers[0]}" \
    --port=5432 --user=postgres --dbname=json_array_sort_test \
    --encoding=UTF8 --no-locale --load-extension=json_array_sort "$@"; then
    cat "$WORK/$suite/regression.diffs" 2>/dev/null || true
    return 1
  fi
}

status=0
case "$suite" in
  regress)
    start_server main
    export ROWS_DIR=$pg_tmp/rows
    make_rows "$ROWS_DIR"
    export SAMPLES_DIR=$here/../../samples
    regress arguments jsonb boundaries large schema rows upgrade || status=1
    ;;
  across_servers)
    start_server coordinator
    start_server shard1
    start_server shard2
    export COORDINATOR_HOST=$pg_tmp/coordinator SHARD1_HOST=$pg_tmp/shard1 \
      SHARD2_HOST=$pg_tmp/shard2
    regress across_servers || status=1
    ;;
  out_of_memory)
    start_server small prlimit --as=$((1536 << 20))
    regress out_of_memory || status=1
    ;;
  *)
    echo "unknown suite: $suite" >&2
    exit 2
    ;;
esac
check_logs || status=1
exit $status
