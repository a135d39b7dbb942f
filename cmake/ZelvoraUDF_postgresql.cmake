# zelvora_udf_postgresql_module(<name> <functions> <version>): the PostgreSQL
# extension <name> of the UDF library <name>, target <name>_postgresql:
#   <name>.so               the module, a V1 function zelvora_pg_<f> per UDF
#                           (udf/engines/postgresql.h), the server's own
#                           symbols bound when the server loads it
#   <name>.control          the extension at version <version>
#   <name>--<version>.sql   a CREATE FUNCTION per UDF, written at build time
#                           from <name>.signatures and the ARGUMENTS of
#                           zelvora_add_udf(): the SQL names, a DEFAULT for
#                           each argument that has one, and for an argument
#                           of family json a form of json and one of jsonb
# in <dir>/postgresql (<dir>: the global property ZELVORA_UDF_<name>_DIR),
# installed by `cmake --install BUILD --component postgresql` into the
# server's pkglibdir and sharedir/extension; the default install leaves them
# out. pg_config (PG_CONFIG, else found on the PATH) names the server; without
# its headers the extension is skipped with a message.

# zelvora_udf_postgresql_extension(<name> [VERSION <version>]
#     [COMMENT <text>] [SYMBOLS <function>[:jsonb]=<symbol>...]
#     [APPEND <file>...] [SCRIPTS <file>...] [HOOKS <header>...]
#     [SOURCES <source>...])
# called before zelvora_add_udf(<name> ... ENGINES postgresql), gives the
# extension what its functions' types do not say:
#   VERSION  the extension's version, when it is not zelvora_add_udf()'s
#   COMMENT  the control file's comment
#   SYMBOLS  more names of a function's V1 function, for the scripts that
#            name them; the first for a function (and the first :jsonb one,
#            for its jsonb form) is what the generated script names
#   APPEND   SQL put at the end of the generated script
#   SCRIPTS  the scripts of other versions and the updates between them,
#            installed beside it
#   HOOKS    headers that the module's unit includes after the binding's
#            (a Hooks<f> of udf/engines/postgresql.h), and SOURCES the
#            sources compiled into the module with them
function(zelvora_udf_postgresql_extension name)
  if(TARGET ${name})
    message(FATAL_ERROR "zelvora_udf_postgresql_extension(${name}) comes "
                        "before zelvora_add_udf(${name})")
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;COMMENT"
                        "SYMBOLS;APPEND;SCRIPTS;HOOKS;SOURCES")
  foreach(part APPEND SCRIPTS HOOKS SOURCES)
    set(paths "")
    foreach(file IN LISTS arg_${part})
      get_filename_component(file ${file} ABSOLUTE)
      list(APPEND paths ${file})
    endforeach()
    set(arg_${part} "${paths}")
  endforeach()
  foreach(symbol IN LISTS arg_SYMBOLS)
    if(NOT symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*(:jsonb)?=[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "zelvora_udf_postgresql_extension(${name}): SYMBOLS "
                          "'${symbol}' is not FUNCTION[:jsonb]=SYMBOL")
    endif()
  endforeach()
  foreach(part VERSION COMMENT SYMBOLS APPEND SCRIPTS HOOKS SOURCES)
    set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_PG_${part}
                 "${arg_${part}}")
  endforeach()
endfunction()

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
  foreach(part VERSION COMMENT SYMBOLS APPEND SCRIPTS HOOKS SOURCES)
    get_property(pg_${part} GLOBAL PROPERTY ZELVORA_UDF_${name}_PG_${part})
  endforeach()
  if(pg_VERSION)
    set(version ${pg_VERSION})
  endif()
  if(NOT pg_COMMENT)
    set(pg_COMMENT "${name}: UDFs built with the zelvora UDF SDK")
  endif()
  get_property(udf_dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  get_property(script GLOBAL PROPERTY ZELVORA_UDF_POSTGRESQL_SCRIPT)
  # A folder of its own, so that <name>.so meets no other engine's file.
  set(dir ${udf_dir}/postgresql)

  string(CONCAT glue "// The PostgreSQL module of ${name}, written by zelvora_add_udf().\n"
           "#include \"${name}_functions.h\"\n"
           "#include \"udf/engines/postgresql.h\"\n")
  foreach(hook IN LISTS pg_HOOKS)
    string(APPEND glue "#include \"${hook}\"\n")
  endforeach()
  string(APPEND glue "\nZELVORA_POSTGRESQL_MODULE()\n")
  set(exports Pg_magic_func)
  foreach(function IN LISTS functions)
    zelvora_udf_arguments_of(${name} ${function} postgresql entries)
    set(names "")
    foreach(entry IN LISTS entries)
      zelvora_udf_argument("${entry}" argument families default has_default)
      list(APPEND names "\"${argument}\"")
    endforeach()
    if(names)
      list(JOIN names ", " names)
      string(APPEND glue "ZELVORA_POSTGRESQL_FUNCTION_NAMED(${function}, ${names})\n")
    else()
      string(APPEND glue "ZELVORA_POSTGRESQL_FUNCTION(${function})\n")
    endif()
    list(APPEND exports pg_finfo_zelvora_pg_${function} zelvora_pg_${function})
  endforeach()
  foreach(entry IN LISTS pg_SYMBOLS)
    string(REGEX REPLACE "^([^:=]+).*=(.*)$" "\\1;\\2" pair "${entry}")
    list(GET pair 0 function)
    list(GET pair 1 symbol)
    if(NOT function IN_LIST functions)
      message(FATAL_ERROR "zelvora_udf_postgresql_extension(${name}): SYMBOLS "
                          "names ${function}, which is not in FUNCTIONS")
    endif()
    if(NOT symbol IN_LIST exports)
      string(APPEND glue "ZELVORA_POSTGRESQL_ALIAS(${symbol}, ${function})\n")
      list(APPEND exports pg_finfo_${symbol} ${symbol})
    endif()
  endforeach()
  file(GENERATE OUTPUT ${dir}/${name}_postgresql.cc CONTENT "${glue}")
  string(REPLACE "'" "''" comment "${pg_COMMENT}")
  string(CONCAT control
    "# ${name} extension\n"
    "comment = '${comment}'\n"
    "default_version = '${version}'\n"
    "module_pathname = '$libdir/${name}'\n"
    "relocatable = true\n")
  file(GENERATE OUTPUT ${dir}/${name}.control CONTENT "${control}")
  set(sql ${dir}/${name}--${version}.sql)
  string(REPLACE ";" "|" symbols "${pg_SYMBOLS}")
  string(REPLACE ";" "|" append "${pg_APPEND}")
  add_custom_command(OUTPUT ${sql}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name}
            -DSIGNATURES=${udf_dir}/${name}.signatures
            -DARGUMENTS=${udf_dir}/${name}.arguments
            -DSYMBOLS=${symbols} -DAPPEND=${append} -DOUTPUT=${sql}
            -P ${script}
    DEPENDS ${udf_dir}/${name}.signatures ${udf_dir}/${name}.arguments
            ${script} ${pg_APPEND}
    COMMENT "Writing the PostgreSQL script of ${name}"
    VERBATIM)

  zelvora_udf_add_module(${name}_postgresql ${name}
    SOURCES ${dir}/${name}_postgresql.cc ${sql} ${pg_SOURCES}
    EXPORTS ${exports})
  target_include_directories(${name}_postgresql SYSTEM PRIVATE
    ${INCLUDEDIR_SERVER})
  target_link_options(${name}_postgresql PRIVATE -Wl,-z,undefs)
  set_target_properties(${name}_postgresql PROPERTIES
    OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${dir})

  install(TARGETS ${name}_postgresql LIBRARY DESTINATION ${PKGLIBDIR}
          COMPONENT postgresql EXCLUDE_FROM_ALL)
  install(FILES ${dir}/${name}.control ${sql} ${pg_SCRIPTS}
          DESTINATION ${SHAREDIR}/extension
          COMPONENT postgresql EXCLUDE_FROM_ALL)
endfunction()
