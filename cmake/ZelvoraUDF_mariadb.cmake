# zelvora_udf_mariadb_module(<name> <functions> <version>): the MariaDB module
# of the UDF library <name>, <name>_mariadb.so, and <name>_mariadb.sql beside
# it, which registers each function:
#   CREATE OR REPLACE FUNCTION f RETURNS STRING|INTEGER|REAL
#     SONAME '<name>_mariadb.so';
# The server looks a function's row function up by its SQL name, which is
# also the UDF's C name: so the UDF's objects are linked into one
# relocatable object in which each function f is renamed zelvora_udf_f, and
# the module's glue (udf/engines/mariadb.h) exports f, f_init and f_deinit,
# calling zelvora_udf_f. The glue and the script are written at build time
# from <name>.signatures (ZelvoraUDF_mariadb_glue.cmake).
#
# A function named as one of the server's own (trim, for one) cannot be
# created under its name: ZELVORA_UDF_MARIADB_NAMES, set before
# zelvora_add_udf(), gives such a function its SQL name, in items
# <function>=<SQL name> (set(ZELVORA_UDF_MARIADB_NAMES trim=trim_text)).
#
# Needs the server's headers, libmariadbd-dev's mariadb/server/mysql.h;
# without them the module is skipped. `cmake --install BUILD --component
# mariadb` puts the module into MARIADB_PLUGIN_DIR (the plugin_dir of the
# mariadbd found, else lib/mysql/plugin under the prefix) and the script
# into share/<name>/; the default install leaves both out.

include(GNUInstallDirs)

# zelvora_udf_mariadb_find(): MARIADB_SERVER_INCLUDE_DIR, the folder of the
# server's headers, or not found; with it MARIADB_PLUGIN_DIR (cached).
function(zelvora_udf_mariadb_find)
  find_path(MARIADB_SERVER_INCLUDE_DIR mysql.h mysql_com.h
    PATHS /usr/include/mariadb/server /usr/local/include/mariadb/server
    NO_DEFAULT_PATH)
  if(MARIADB_SERVER_INCLUDE_DIR AND NOT MARIADB_PLUGIN_DIR)
    find_program(MARIADBD mariadbd PATHS /usr/sbin /usr/local/sbin)
    set(dir "")
    if(MARIADBD)
      execute_process(COMMAND ${MARIADBD} --no-defaults --verbose --help
        OUTPUT_VARIABLE help ERROR_QUIET)
      string(REGEX MATCH "\nplugin-dir +([^\n]+)" line "${help}")
      string(STRIP "${CMAKE_MATCH_1}" dir)
    endif()
    if(NOT dir)
      set(dir ${CMAKE_INSTALL_LIBDIR}/mysql/plugin)
    endif()
    set(MARIADB_PLUGIN_DIR "${dir}" CACHE PATH
        "Where cmake --install --component mariadb puts the module")
  endif()
endfunction()

function(zelvora_udf_mariadb_module name functions version)
  zelvora_udf_mariadb_find()
  if(NOT MARIADB_SERVER_INCLUDE_DIR)
    get_property(said GLOBAL PROPERTY ZELVORA_UDF_MARIADB_SKIPPED)
    if(NOT said)
      message(STATUS "MariaDB modules skipped: no server headers "
                     "mariadb/server/mysql.h (install libmariadbd-dev)")
      set_property(GLOBAL PROPERTY ZELVORA_UDF_MARIADB_SKIPPED TRUE)
    endif()
    return()
  endif()
  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  get_property(cmake_dir GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR)
  set(module ${name}_mariadb)

  set(renamed ${dir}/${module}_functions.o)
  set(redefine "")
  foreach(function IN LISTS functions)
    list(APPEND redefine --redefine-sym ${function}=zelvora_udf_${function})
  endforeach()
  add_custom_command(OUTPUT ${renamed}
    COMMAND ${CMAKE_LINKER} -r -o ${renamed}
            $<TARGET_OBJECTS:${name}_objects>
    COMMAND ${CMAKE_OBJCOPY} ${redefine} ${renamed}
    DEPENDS ${name}_objects $<TARGET_OBJECTS:${name}_objects>
    COMMENT "Linking ${name}'s functions for MariaDB as zelvora_udf_*"
    COMMAND_EXPAND_LISTS VERBATIM)
  set_source_files_properties(${renamed} PROPERTIES
    EXTERNAL_OBJECT TRUE GENERATED TRUE)

  set(exports "")
  set(names "")  # a comma before each item: a ; would split the command
  foreach(function IN LISTS functions)
    set(sql_name ${function})
    foreach(item IN LISTS ZELVORA_UDF_MARIADB_NAMES)
      if(item MATCHES "^${function}=([A-Za-z_][A-Za-z0-9_]*)$")
        set(sql_name ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(APPEND names ",${function}=${sql_name}")
    list(APPEND exports ${sql_name} ${sql_name}_init ${sql_name}_deinit)
  endforeach()
  # For zelvora_add_udf_tests(), which calls each function by its SQL name.
  set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_MARIADB_NAMES "${names}")
  set(glue ${dir}/${module}.cc)
  set(script ${dir}/${module}.sql)
  add_custom_command(OUTPUT ${glue} ${script}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDIR=${dir} "-DSQL_NAMES=${names}"
            -P ${cmake_dir}/ZelvoraUDF_mariadb_glue.cmake
    DEPENDS ${dir}/${name}.signatures ${dir}/${name}_functions.h
            ${cmake_dir}/ZelvoraUDF_mariadb_glue.cmake
    COMMENT "Writing ${name}'s MariaDB glue and ${module}.sql"
    VERBATIM)

  zelvora_udf_add_module(${module} ${name} SOURCES ${glue}
                         EXPORTS ${exports} OBJECTS ${renamed})
  target_include_directories(${module} SYSTEM PRIVATE
    ${MARIADB_SERVER_INCLUDE_DIR})
  # my_printf_error is the server's, bound when it loads the module.
  target_link_options(${module} PRIVATE -Wl,-z,undefs)
  add_custom_command(TARGET ${module} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${script}
            $<TARGET_FILE_DIR:${module}>/${module}.sql
    VERBATIM)
  install(TARGETS ${module} LIBRARY DESTINATION ${MARIADB_PLUGIN_DIR}
          COMPONENT mariadb EXCLUDE_FROM_ALL)
  install(FILES ${script} DESTINATION ${CMAKE_INSTALL_DATADIR}/${name}
          COMPONENT mariadb EXCLUDE_FROM_ALL)
endfunction()
