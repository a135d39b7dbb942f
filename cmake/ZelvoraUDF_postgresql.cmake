# zelvora_udf_postgresql_module(<name> <functions> <version>): the postgresql module of
# the UDF library <name>.
function(zelvora_udf_postgresql_module name functions version)
  message(STATUS "zelvora_add_udf(${name}): no postgresql binding yet")
endfunction()
