#!/usr/bin/env bash
# Measures the PostgreSQL extension against the same job written in
# PostgreSQL's own SQL, in one server started for the run, and writes the
# report: docs/postgresql-benchmark.md (tables) and
# docs/postgresql-benchmark.json (the run).
# Takes some 20 minutes and 3 GB of disk (under build/pgbench).
# Usage: scripts/bench_postgresql.sh
# REPETITIONS (default 5) sets the timed runs of each query; BENCH_CPU the
# CPU that the server runs on (default 12; none for any). Where perf is at
# hand, the backend is sampled too, to tell where a call's time goes. It
# installs the extension into the server's directories, so it runs as root
# or as a user who may write them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh libgtest-dev postgresql-15 postgresql-server-dev-15
build=build/pgbench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVORA_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target json_array_sort_postgresql \
  workload_rows
cmake --install "$build" --component postgresql

PG_BINDIR=$("$(sed -n 's/^PG_CONFIG:FILEPATH=//p' "$build/CMakeCache.txt")" \
  --bindir)
source tests/postgresql/server.sh
export BENCH_CPU=${BENCH_CPU:-12}
pin=()
if [ "$BENCH_CPU" != none ]; then pin=(taskset -c "$BENCH_CPU"); fi
start_server bench "${pin[@]}" -- shared_buffers=2GB work_mem=64MB jit=off \
  max_parallel_workers_per_gather=0

# The benchmark workloads: rows of 5 and of 50 objects, one of 200,000.
data=$PWD/$build/data
scripts/bench_workloads.sh "$build/tests/workload_rows" "$data"

mkdir -p docs
/usr/bin/python3 scripts/bench_postgresql.py "$pg_tmp/bench" "$data" \
  docs/postgresql-benchmark.md docs/postgresql-benchmark.json
