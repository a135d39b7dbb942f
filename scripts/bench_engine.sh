#!/usr/bin/env bash
# Measures the function in an engine against the same job written in the
# engine's own SQL, and writes the report: docs/ENGINE-benchmark.md (tables)
# and docs/ENGINE-benchmark.json (the run). The driver and the engines'
# modules are in bench/engines/; the build goes to build/bench-ENGINE.
# Usage: scripts/bench_engine.sh sqlite|postgresql|mariadb|duckdb
# REPETITIONS sets the timed runs of each query (default 5; 3 in MariaDB),
# ROWS the rows of the workloads of rows (default 100,000; 20,000 in
# MariaDB), BENCH_CPU the CPU the engine runs on (default 12; the last in
# MariaDB; none for any), JOBS the build's parallelism (default all CPUs).
# PostgreSQL takes some 20 minutes and 3 GB of disk and installs the
# extension into the server's directories (so it runs as root, or as a user
# who may write them); MariaDB some 3 minutes, DuckDB some 15.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh python3
exec /usr/bin/python3 bench/engines/driver.py "$@"
