#!/usr/bin/env bash
# Builds and runs the benchmarks, measures the peak memory of one call on a
# 200 MB document, and writes the report: docs/benchmarks.md (tables),
# docs/benchmarks.png (plot) and docs/benchmarks.json (the run).
# Usage: scripts/bench.sh [GOOGLE_BENCHMARK_FLAG...]
#   e.g. scripts/bench.sh --benchmark_filter='row5'
# REPETITIONS (default 15) sets the repetitions of each benchmark; BENCH_CPU
# the CPU they run on (default the last; none for any).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh libbenchmark-dev rapidjson-dev nlohmann-json3-dev \
  libsqlite3-dev python3-matplotlib
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release \
  -DZELVORA_BUILD_TESTS=OFF -DZELVORA_BUILD_BENCHMARKS=ON
cmake --build build/bench -j "$(nproc)"

# The benchmarks run on one CPU, so that each is timed on the same core and
# caches as the floor beside it: BENCH_CPU picks it (the last one by
# default), BENCH_CPU=none lets the scheduler choose.
pin=()
cpu=none
if [ "${BENCH_CPU:-}" != none ] && command -v taskset >/dev/null; then
  cpu=${BENCH_CPU:-$(($(nproc) - 1))}
  pin=(taskset -c "$cpu")
fi
# The report says which build ran, on what and where.
context=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, "bench")
import taken as t; print("build=%s,machine=%s" % (t.build(), t.machine()))')

mkdir -p docs
"${pin[@]}" build/bench/bench/json_array_sort_bench \
  --benchmark_repetitions="${REPETITIONS:-15}" --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_context="$context,pinned_cpu=$cpu" \
  --benchmark_out=docs/benchmarks.json --benchmark_out_format=json "$@"
build/bench/bench/peak_memory 200 | tee build/bench/peak_memory.md
# Debian's python3, which python3-matplotlib serves.
/usr/bin/python3 bench/report.py docs/benchmarks.json build/bench/peak_memory.md \
  docs/benchmarks.md docs/benchmarks.png
