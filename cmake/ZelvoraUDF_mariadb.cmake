# zelvora_udf_mariadb_module(<name> <functions> <version>): the mariadb module of
# the UDF library <name>.
function(zelvora_udf_mariadb_module name functions version)
  message(STATUS "zelvora_add_udf(${name}): no mariadb binding yet")
endfunction()
