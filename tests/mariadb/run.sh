#!/usr/bin/env bash
# Runs one suite of the MariaDB module's SQL tests (t/NAME.test, with its
# output expected in r/NAME.result) through mysqltest, on servers that it
# starts for the run (cmake/engines/mariadb_server.sh) and stops at the end:
#
#   regress         one server: every argument, charsets, a 100 MB document,
#                   sessions at once, generated rows whose answers are those
#                   of libjson_array_sort.so
#   spider          three servers, a table sharded across two with Spider
#   out_of_memory   one server whose process may map only 1.25 GB more
#                   than it has mapped once started
#
# After the suite, no server's log may show a crash.
#
# Usage: run.sh SUITE, with the environment:
#   MARIADB_MODULE  json_array_sort_mariadb.so
#   WORK            a directory for mysqltest's output (.reject files)
#   UDF_HOST, UDF_LIBRARY, WORKLOAD_ROWS
#                   for regress: zelvora-udf-host, libjson_array_sort.so and
#                   the generator of the rows
#   RECORD=1        writes r/NAME.result from the run instead of comparing
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=$1
source "$here/../../cmake/engines/mariadb_server.sh"
source "$here/../support/workload_answers.sh"
mkdir -p "$WORK/$suite"

# Runs the named tests of t/ with mysqltest on server $server.
server=main
regress() {
  local test status=0 record=()
  [ "${RECORD:-0}" != 1 ] || record=(--record)
  for test in "$@"; do
    if ! mysqltest --no-defaults --socket="$mdb_tmp/$server/sock" \
      --user=root --database=json_array_sort_test --logdir="$WORK/$suite" \
      --tmpdir="$WORK/$suite" --test-file="$here/t/$test.test" \
      --result-file="$here/r/$test.result" "${record[@]}" --silent; then
      echo "mysqltest failed: $test"
      status=1
    fi
  done
  return $status
}

status=0
case "$suite" in
  regress)
    start_server main
    export ROWS_DIR=$mdb_tmp/rows
    make_rows "$ROWS_DIR"
    # The server reads the sample itself (LOAD_FILE), as its own user, who
    # may not enter the source tree: a copy where it reads the rows.
    export SAMPLES_DIR=$mdb_tmp/samples MAIN_SOCKET=$mdb_tmp/main/sock
    mkdir -p "$SAMPLES_DIR"
    cp "$here/../../samples/orders.json" "$SAMPLES_DIR/"
    regress arguments charsets large sessions rows || status=1
    ;;
  spider)
    start_server coordinator -- --plugin-load-add=ha_spider.so
    start_server shard1 -- --general-log --log-output=TABLE
    start_server shard2 -- --general-log --log-output=TABLE
    export SHARD1_PORT=$(mdb_port shard1) SHARD2_PORT=$(mdb_port shard2)
    server=coordinator
    regress spider || status=1
    ;;
  out_of_memory)
    # The server's own address space, which depends on the machine, and
    # 1.25 GB more; one malloc arena, so that threads started later map no
    # arenas of their own.
    start_server small env MALLOC_ARENA_MAX=1 --
    pid=$(cat "$mdb_tmp/small/pid")
    mapped=$(sed -n 's/^VmSize:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
    as_user=()
    [ "$(id -u)" -ne 0 ] || as_user=(runuser -u mysql --)
    "${as_user[@]}" prlimit --pid "$pid" --as=$(((mapped << 10) + (1280 << 20)))
    export SMALL_SOCKET=$mdb_tmp/small/sock
    server=small
    regress out_of_memory || status=1
    ;;
  *)
    echo "unknown suite: $suite" >&2
    exit 2
    ;;
esac
check_logs || status=1
exit $status
