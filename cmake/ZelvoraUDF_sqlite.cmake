# zelvora_udf_sqlite_module(<name> <functions> <version>): the sqlite module of
# the UDF library <name>.
function(zelvora_udf_sqlite_module name functions version)
  message(STATUS "zelvora_add_udf(${name}): no sqlite binding yet")
endfunction()
