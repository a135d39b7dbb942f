#!/usr/bin/env bash
# Runs the SQL tests of the example UDFs' MariaDB modules (t/NAME.test, with
# its output expected in r/NAME.result) through mysqltest, on one server
# that it starts for the run (cmake/engines/mariadb_server.sh), with each module in
# its plugin directory and each module's script run. trim's answers are
# compared with those of libtrim.so, called by the reference host, on the
# inputs of trim_inputs (one a line, written as printf %b reads them).
# After the tests, the server's log may show no crash.
#
# Usage: run.sh TEST..., with the environment:
#   MODULES       the modules (NAME_mariadb.so), separated by spaces
#   SCRIPTS       their scripts (NAME_mariadb.sql), separated by spaces
#   WORK          a directory for mysqltest's output (.reject files)
#   UDF_HOST, TRIM_LIBRARY
#                 zelvora-udf-host and libtrim.so
#   RECORD=1      writes r/NAME.result from the run instead of comparing
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export MARIADB_UDF_MODULES=$MODULES
source "$here/../../../cmake/engines/mariadb_server.sh"
mkdir -p "$WORK"

start_server main
for script in $SCRIPTS; do
  mdb_client main json_array_sort_test <"$script"
done
export MAIN_SOCKET=$mdb_tmp/main/sock

# trim's inputs and the host's answers, in hex, a tab between them; the
# server reads the file itself, as its own user.
export TRIM_DIR=$mdb_tmp/trim
mkdir "$TRIM_DIR"
while IFS= read -r line; do printf '%b\n' "$line"; done \
  <"$here/trim_inputs" >"$TRIM_DIR/inputs"
"$UDF_HOST" --lib "$TRIM_LIBRARY" --function trim --rows "$TRIM_DIR/inputs" \
  >"$TRIM_DIR/answers" 2>/dev/null
hex() { while IFS= read -r line; do
  printf '%s' "$line" | od -An -v -tx1 | tr -d ' \n'
  echo
done <"$1"; }
paste <(hex "$TRIM_DIR/inputs") <(hex "$TRIM_DIR/answers") >"$TRIM_DIR/cases"
chmod -R a+rX "$TRIM_DIR"

status=0
record=()
[ "${RECORD:-0}" != 1 ] || record=(--record)
for test in "$@"; do
  if ! mysqltest --no-defaults --socket="$MAIN_SOCKET" --user=root \
    --database=json_array_sort_test --logdir="$WORK" --tmpdir="$WORK" \
    --test-file="$here/t/$test.test" --result-file="$here/r/$test.result" \
    "${record[@]}" --silent; then
    echo "mysqltest failed: $test"
    status=1
  fi
done
check_logs || status=1
exit $status
