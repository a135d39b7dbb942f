#!/usr/bin/env bash
# Tests the extensions that zelvora_add_udf() builds for the example UDFs
# (trim, numbers, dates) and for edge_results.cc with pg_regress
# (sql/NAME.sql, its output expected in expected/NAME.out), on a server
# started for the run (cmake/engines/postgresql_server.sh):
#
#   types     each SQL type as argument and result, NULLs, the catalog
#   errors    values the UDFs' types cannot hold, results PostgreSQL cannot
#             hold, out of memory, a failing UDF
#   trim      trim's answers equal those of libtrim.so in the reference host
#   encoding  text in a LATIN1 database
#   parallel  the functions in parallel workers
#   arguments ARGUMENTS: names, defaults, json and jsonb forms; an int32_t
#             declared integer or smallint by a script of the author's
#
# After the run, the server's log may show no backend that crashed.
#
# Usage: run.sh, with the environment:
#   PG_BINDIR      the server's programs (pg_config --bindir)
#   PG_REGRESS     pg_regress
#   WORK           a directory for pg_regress's output (results, diffs)
#   UDF_HOST, TRIM_LIBRARY
#                  zelvora-udf-host and libtrim.so
# The extensions must be installed in the server's directories.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../cmake/engines/postgresql_server.sh"

start_server examples
# Lines of white space and text, and trim's answer for each from the host.
export TRIM_DIR=$pg_tmp/trim
mkdir "$TRIM_DIR"
printf '%b\n' '  a b  ' '\t\v\f x\f' '' '   ' 'none' ' \xc3\xa9 \xc3\xbc ' \
  '\ta\tb\t' ' y\r' 'end ' >"$TRIM_DIR/lines"
"$UDF_HOST" --lib "$TRIM_LIBRARY" --function trim --rows "$TRIM_DIR/lines" \
  >"$TRIM_DIR/answers" 2>/dev/null
chmod -R a+rX "$TRIM_DIR"

mkdir -p "$WORK"
status=0
if ! "$PG_REGRESS" --bindir="$PG_BINDIR" --inputdir="$here" \
  --outputdir="$WORK" --host="$pg_tmp/examples" --port=5432 \
  --user=postgres --dbname=zelvora_examples --encoding=UTF8 --no-locale \
  --load-extension=trim --load-extension=numbers --load-extension=dates \
  --load-extension=edge_results types errors trim encoding parallel \
  arguments; then
  cat "$WORK/regression.diffs" 2>/dev/null || true
  status=1
fi
check_logs || status=1
exit $status
