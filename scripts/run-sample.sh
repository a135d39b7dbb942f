#!/usr/bin/env bash
# Builds the UDF library and the reference host, then sorts the sample file:
# the items of samples/orders.json ordered by customer, and the customers of
# the three latest orders.
source "$(dirname "$0")/lib/steps.sh"
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build/sample -DCMAKE_BUILD_TYPE=Release -DZELVORA_BUILD_TESTS=OFF
cmake --build build/sample -j "$(nproc)"

host=build/sample/host/zelvora-udf-host
lib=build/sample/libjson_array_sort.so
echo "items by customer:"
"$host" --lib "$lib" --order customer --column item samples/orders.json
echo "customers of the three latest orders:"
"$host" --lib "$lib" --order placed --column customer -n 3 --desc samples/orders.json
