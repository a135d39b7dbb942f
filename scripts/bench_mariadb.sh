#!/usr/bin/env bash
# Measures the MariaDB module against the same job written in MariaDB's own
# SQL, in one server started for the run and pinned to a CPU, and writes the
# report: docs/mariadb-benchmark.md (tables) and docs/mariadb-benchmark.json
# (the run). Takes some 3 minutes and 1 GB of disk (under build/mdbbench).
# Usage: scripts/bench_mariadb.sh
# ROWS (default 20000) sets the rows of each workload, REPETITIONS (default
# 3) the timed runs of each query, BENCH_CPU the CPU that the server runs on
# (default the last one; none for any).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh libgtest-dev mariadb-server libmariadbd-dev mariadb-client
build=build/mdbbench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVORA_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target json_array_sort_mariadb \
  json_array_sort zelvora-udf-host workload_rows

export MARIADB_MODULE=$PWD/$build/adapters/mariadb/json_array_sort_mariadb.so
source tests/mariadb/server.sh
export BENCH_CPU=${BENCH_CPU:-$(($(nproc) - 1))}
pin=()
if [ "$BENCH_CPU" != none ]; then pin=(taskset -c "$BENCH_CPU"); fi
start_server bench "${pin[@]}" -- --innodb-buffer-pool-size=2G \
  --max-sort-length=4096 --sort-buffer-size=64M \
  --group-concat-max-len=4294967295 \
  --tmp-table-size=1G --max-heap-table-size=1G

# The benchmark workloads (bench/workload.cc), rows of 5 and of 50 objects,
# where the server may read them.
data=$mdb_tmp/data
mkdir "$data"
"$build/tests/workload_rows" "${ROWS:-20000}" 5 >"$data/row5.ndjson"
"$build/tests/workload_rows" "${ROWS:-20000}" 50 >"$data/row50.ndjson"
chmod -R a+rX "$data"

mkdir -p docs
/usr/bin/python3 scripts/bench_mariadb.py "$mdb_tmp/bench/sock" "$data" \
  "$build/host/zelvora-udf-host" "$build/libjson_array_sort.so" \
  docs/mariadb-benchmark.md docs/mariadb-benchmark.json
