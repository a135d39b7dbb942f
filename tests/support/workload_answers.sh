# Sourced by the SQL engines' test runs (tests/postgresql/run.sh,
# tests/mariadb/run.sh). make_rows DIR: writes into the new directory DIR
# (readable by all, for a server of another user) a few thousand generated
# rows, rows.ndjson, and their answers from libjson_array_sort.so, called by
# the reference host, one file per call: asc10 (n 10), desc_all (n -1,
# descending), desc1 (n 1, descending). UDF_HOST, UDF_LIBRARY and
# WORKLOAD_ROWS name zelvora-udf-host, the library and the generator.
make_rows() {
  local dir=$1
  mkdir "$dir"
  "$WORKLOAD_ROWS" 3000 0 60 >"$dir/rows.ndjson"
  local host=("$UDF_HOST" --lib "$UDF_LIBRARY" --order key --column val --rows)
  "${host[@]}" -n 10 "$dir/rows.ndjson" >"$dir/asc10" 2>/dev/null
  "${host[@]}" -n -1 --desc "$dir/rows.ndjson" >"$dir/desc_all" 2>/dev/null
  "${host[@]}" -n 1 --desc "$dir/rows.ndjson" >"$dir/desc1" 2>/dev/null
  chmod -R a+rX "$dir"
}
