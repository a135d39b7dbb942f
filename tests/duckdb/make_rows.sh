#!/usr/bin/env bash
# Writes generated rows (workload_rows, from bench/workload.cc) and the
# answers of libjson_array_sort.so for them, called by the reference host,
# one file per call, into WORK/rows, for sql/rows.test.
#
# Environment: WORK, UDF_HOST, UDF_LIBRARY, WORKLOAD_ROWS.
set -euo pipefail
dir=$WORK/rows
rm -rf "$dir"
mkdir -p "$dir"
"$WORKLOAD_ROWS" 3000 0 60 >"$dir/rows.ndjson"
host=("$UDF_HOST" --lib "$UDF_LIBRARY" --order key --column val --rows)
"${host[@]}" -n 10 "$dir/rows.ndjson" >"$dir/asc10" 2>/dev/null
"${host[@]}" -n -1 --desc "$dir/rows.ndjson" >"$dir/desc_all" 2>/dev/null
"${host[@]}" -n 1 --desc "$dir/rows.ndjson" >"$dir/desc1" 2>/dev/null
