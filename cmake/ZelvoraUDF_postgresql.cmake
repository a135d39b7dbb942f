# zelvora_udf_postgresql_module(<name> <functions> <version>): the PostgreSQL
# extension <name> of the UDF library <name>, target <name>_postgresql:
#   <name>.so               the module, a V1 function zelvora_pg_<f> per UDF
#                           (udf/engines/postgresql.h), the server's own
#                           symbols bound when the server loads it
#   <name>.control          the extension at version <version>
#   <name>--<version>.sql   a CREATE FUNCTION per UDF, written at build time
#                           from <name>.signatures
# in <dir>/postgresql (<dir>: the global property ZELVORA_UDF_<name>_DIR),
# installed by `cmake --install BUILD --component postgresql` into the
# server's pkglibdir and sharedir/extension; the default install leaves them
# out. pg_config (PG_CONFIG, else found on the PATH) names the server; without
# its headers the extension is skipped with a message.

# The script that writes the extension's SQL, beside this file.
set_property(GLOBAL PROPERTY ZELVORA_UDF_POSTGRESQL_SCRIPT
             ${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFPostgreSQLScript.cmake)

# _zelvora_udf_postgresql_find(<found>): whether the server's headers are
# there; once per build, the server's folders in global properties
# ZELVORA_UDF_PG_<INCLUDEDIR_SERVER|PKGLIBDIR|SHAREDIR|BINDIR>, or one message
# naming the package that brings the headers.
function(_zelvora_udf_postgresql_find found)
  get_property(known GLOBAL PROPERTY ZELVORA_UDF_PG_FOUND SET)
  if(NOT known)
    find_program(PG_CONFIG pg_config)
    set(major 15)
    if(PG_CONFIG)
      foreach(dir includedir-server pkglibdir sharedir bindir)
        string(TOUPPER "${dir}" var)
        string(REPLACE "-" "_" var ${var})
        execute_process(COMMAND ${PG_CONFIG} --${dir} OUTPUT_VARIABLE value
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        set_property(GLOBAL PROPERTY ZELVORA_UDF_PG_${var} "${value}")
      endforeach()
      execute_process(COMMAND ${PG_CONFIG} --version OUTPUT_VARIABLE version)
      if(version MATCHES "PostgreSQL ([0-9]+)")
        set(major ${CMAKE_MATCH_1})
      endif()
    endif()
    get_property(include GLOBAL PROPERTY ZELVORA_UDF_PG_INCLUDEDIR_SERVER)
    if(EXISTS "${include}/postgres.h")
      set_property(GLOBAL PROPERTY ZELVORA_UDF_PG_FOUND TRUE)
    else()
      set_property(GLOBAL PROPERTY ZELVORA_UDF_PG_FOUND FALSE)
      message(STATUS "zelvora_add_udf: PostgreSQL extensions skipped, no "
                     "server headers from pg_config (install "
                     "postgresql-server-dev-${major}, or set PG_CONFIG)")
    endif()
  endif()
  get_property(value GLOBAL PROPERTY ZELVORA_UDF_PG_FOUND)
  set(${found} ${value} PARENT_SCOPE)
endfunction()

function(zelvora_udf_postgresql_module name functions version)
  _zelvora_udf_postgresql_find(found)
  if(NOT found)
    return()
  endif()
  foreach(var INCLUDEDIR_SERVER PKGLIBDIR SHAREDIR)
    get_property(${var} GLOBAL PROPERTY ZELVORA_UDF_PG_${var})
  endforeach()
  get_property(udf_dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  get_property(script GLOBAL PROPERTY ZELVORA_UDF_POSTGRESQL_SCRIPT)
  # A folder of its own, so that <name>.so meets no other engine's file.
  set(dir ${udf_dir}/postgresql)

  string(CONCAT glue "// The PostgreSQL module of ${name}, written by zelvora_add_udf().\n"
           "#include \"${name}_functions.h\"\n"
           "#include \"udf/engines/postgresql.h\"\n\n"
           "ZELVORA_POSTGRESQL_MODULE()\n")
  set(exports Pg_magic_func)
  foreach(function IN LISTS functions)
    string(APPEND glue "ZELVORA_POSTGRESQL_FUNCTION(${function})\n")
    list(APPEND exports pg_finfo_zelvora_pg_${function} zelvora_pg_${function})
  endforeach()
  file(GENERATE OUTPUT ${dir}/${name}_postgresql.cc CONTENT "${glue}")
  string(CONCAT control
    "# ${name}: UDFs built with the zelvora UDF SDK\n"
    "comment = '${name}: UDFs built with the zelvora UDF SDK'\n"
    "default_version = '${version}'\n"
    "module_pathname = '$libdir/${name}'\n"
    "relocatable = true\n")
  file(GENERATE OUTPUT ${dir}/${name}.control CONTENT "${control}")
  set(sql ${dir}/${name}--${version}.sql)
  add_custom_command(OUTPUT ${sql}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name}
            -DSIGNATURES=${udf_dir}/${name}.signatures -DOUTPUT=${sql}
            -P ${script}
    DEPENDS ${udf_dir}/${name}.signatures ${script}
    COMMENT "Writing the PostgreSQL script of ${name}"
    VERBATIM)

  zelvora_udf_add_module(${name}_postgresql ${name}
    SOURCES ${dir}/${name}_postgresql.cc ${sql}
    EXPORTS ${exports})
  target_include_directories(${name}_postgresql SYSTEM PRIVATE
    ${INCLUDEDIR_SERVER})
  target_link_options(${name}_postgresql PRIVATE -Wl,-z,undefs)
  set_target_properties(${name}_postgresql PROPERTIES
    OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${dir})

  install(TARGETS ${name}_postgresql LIBRARY DESTINATION ${PKGLIBDIR}
          COMPONENT postgresql EXCLUDE_FROM_ALL)
  install(FILES ${dir}/${name}.control ${sql}
          DESTINATION ${SHAREDIR}/extension
          COMPONENT postgresql EXCLUDE_FROM_ALL)
endfunction()
