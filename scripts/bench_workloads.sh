#!/usr/bin/env bash
# Writes the benchmark workloads of the engines' benchmarks (bench/workload.cc)
# as NDJSON into DIR: 100,000 rows of 5 and of 50 objects (row5.ndjson,
# row50.ndjson), and one document of 200,000 objects (doc200k.ndjson).
# Usage: scripts/bench_workloads.sh WORKLOAD_ROWS DIR
set -euo pipefail
rows=$1 data=$2
mkdir -p "$data"
"$rows" 100000 5 >"$data/row5.ndjson"
"$rows" 100000 50 >"$data/row50.ndjson"
"$rows" 1 200000 >"$data/doc200k.ndjson"
