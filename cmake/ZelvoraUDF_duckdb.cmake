# zelvora_udf_duckdb_module(<name> <functions> <version>): the duckdb module of
# the UDF library <name>.
function(zelvora_udf_duckdb_module name functions version)
  message(STATUS "zelvora_add_udf(${name}): no duckdb binding yet")
endfunction()
