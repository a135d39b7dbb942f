#!/usr/bin/env bash
# Measures the DuckDB extension against the same job written in DuckDB's own
# SQL, in DuckDB 1.4.4 (the prebuilt libduckdb.so that scripts/setup.sh
# fetches), and writes the report: docs/duckdb-benchmark.md (tables) and
# docs/duckdb-benchmark.json (the run). Takes some 15 minutes and 2 GB of disk
# (under build/duckdbbench).
# Usage: scripts/bench_duckdb.sh
# REPETITIONS (default 5) sets the timed runs of each query; BENCH_CPU the
# CPU that the one-thread runs are pinned to (default 12; none for any).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --duckdb libgtest-dev
build=build/duckdbbench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVORA_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target json_array_sort_duckdb \
  workload_rows zelvora-udf-host json_array_sort

# The benchmark workloads: rows of 5 and of 50 objects, one of 200,000.
data=$PWD/$build/data
scripts/bench_workloads.sh "$build/tests/workload_rows" "$data"

cache=$(sed -n 's/^ZELVORA_DUCKDB_CACHE:PATH=//p' "$build/CMakeCache.txt")
mkdir -p docs
/usr/bin/python3 scripts/bench_duckdb.py "$cache/1.4.4/lib/libduckdb.so" \
  "$build/adapters/duckdb/json_array_sort.duckdb_extension" \
  "$build/host/zelvora-udf-host" "$build/libjson_array_sort.so" "$data" \
  docs/duckdb-benchmark.md docs/duckdb-benchmark.json
