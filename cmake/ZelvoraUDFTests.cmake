# zelvora_add_udf_tests(<name> CASES <file>...)
#
# Adds a ctest test <name>/cases/<engine> for the reference host and for
# each engine module that zelvora_add_udf(<name> ... ENGINES ...) built
# before this call: host, sqlite, postgresql, mariadb, duckdb-<version>
# for each of ZELVORA_UDF_TEST_DUCKDB_VERSIONS (default 1.4.4 1.5.6). Each
# runs every case of the files (docs/sdk.md, "Testing a UDF in every
# engine") in one client run, PostgreSQL and MariaDB on a server of the
# test's own; a failure names the engine, the file and line, what was
# wanted and what came. A test is labelled "cases" and by its engine (its
# DuckDB ones "duckdb"); one whose engine cannot run on the machine (no
# server programs, no libduckdb.so, no host) is skipped with a message.
#
# What a test needs from the machine:
#   host        zelvora-udf-host: the target of the source tree, or
#               ZELVORA_UDF_HOST (found on PATH)
#   sqlite      the sqlite3 shell (SQLITE3_PROGRAM, found on PATH)
#   postgresql  the server programs of pg_config --bindir (PG_CONFIG)
#   mariadb     mariadbd, mariadb-install-db and the mariadb client on PATH
#   duckdb      ZELVORA_DUCKDB_CACHE/<version>/lib/libduckdb.so for each
#               version (the client is built against the first found)
#
# zelvora_add_udf_tests(<name> CASES <file>... SIGNATURES <file>
#                       LIBRARY <file> MODULES <engine>=<file>...
#                       [MODULE_SQL <engine>=<file>...] [DEPENDS <target>...])
# is the form for modules that zelvora_add_udf() did not build: the
# signatures, the library for the host and each engine's module (and its
# SQL script) named explicitly; DEPENDS the targets that make them.

set_property(GLOBAL PROPERTY ZELVORA_UDF_TESTS_DIR
             ${CMAKE_CURRENT_LIST_DIR}/engines)
set(ZELVORA_UDF_TEST_DUCKDB_VERSIONS 1.4.4 1.5.6 CACHE STRING
    "The DuckDB versions in which zelvora_add_udf_tests() runs the cases")
if(NOT ZELVORA_DUCKDB_CACHE)
  set(ZELVORA_DUCKDB_CACHE $ENV{HOME}/.cache/zelvora-udf/duckdb CACHE PATH
      "Where DuckDB's libraries lie, <version>/lib/libduckdb.so")
endif()

# The case runner and the DuckDB client, built once in a project.
function(_zelvora_udf_tests_tools)
  if(TARGET zelvora_udf_cases)
    return()
  endif()
  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_TESTS_DIR)
  add_executable(zelvora_udf_cases ${dir}/udf_cases.cc)
  set_target_properties(zelvora_udf_cases PROPERTIES CXX_STANDARD 17
                        CXX_STANDARD_REQUIRED ON)
  # An installed SDK's DuckDB headers, or the source tree's cache.
  find_path(ZELVORA_UDF_DUCKDB_H duckdb.h
    HINTS ${dir}/../../../../include/zelvora/duckdb
          ${ZELVORA_DUCKDB_CACHE}/1.4.4/include NO_DEFAULT_PATH)
  foreach(version IN LISTS ZELVORA_UDF_TEST_DUCKDB_VERSIONS)
    if(EXISTS ${ZELVORA_DUCKDB_CACHE}/${version}/lib/libduckdb.so)
      set(library ${ZELVORA_DUCKDB_CACHE}/${version}/lib/libduckdb.so)
      break()
    endif()
  endforeach()
  if(NOT ZELVORA_UDF_DUCKDB_H OR NOT library)
    message(STATUS "zelvora_add_udf_tests: DuckDB cases skipped, no duckdb.h "
                   "or no libduckdb.so in ZELVORA_DUCKDB_CACHE "
                   "('${ZELVORA_DUCKDB_CACHE}')")
    return()
  endif()
  add_executable(zelvora_udf_duckdb_client ${dir}/duckdb_sqltest.cc)
  target_include_directories(zelvora_udf_duckdb_client SYSTEM PRIVATE
                             ${ZELVORA_UDF_DUCKDB_H})
  target_link_libraries(zelvora_udf_duckdb_client PRIVATE ${library})
endfunction()

# _zelvora_udf_built_modules(<name> <modules> <scripts> <depends>): the
# engine=file pairs of the modules that zelvora_add_udf() built for <name>,
# their SQL scripts and their targets.
function(_zelvora_udf_built_modules name modules_var scripts_var depends_var)
  get_property(udf_dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  get_property(version GLOBAL PROPERTY ZELVORA_UDF_${name}_VERSION)
  set(modules "")
  set(scripts "")
  set(depends ${name})
  foreach(engine sqlite postgresql mariadb)
    if(TARGET ${name}_${engine})
      list(APPEND modules ${engine}=$<TARGET_FILE:${name}_${engine}>)
      list(APPEND depends ${name}_${engine})
    endif()
  endforeach()
  if(TARGET ${name}_postgresql)
    list(APPEND scripts
         postgresql=${udf_dir}/postgresql/${name}--${version}.sql)
  endif()
  if(TARGET ${name}_mariadb)
    list(APPEND scripts
         mariadb=$<TARGET_FILE_DIR:${name}_mariadb>/${name}_mariadb.sql)
  endif()
  get_property(extension GLOBAL PROPERTY ZELVORA_UDF_${name}_DUCKDB_EXTENSION)
  if(TARGET ${name}_duckdb AND extension)
    list(APPEND modules duckdb=${extension})
    list(APPEND depends ${name}_duckdb)
  endif()
  set(${modules_var} "${modules}" PARENT_SCOPE)
  set(${scripts_var} "${scripts}" PARENT_SCOPE)
  set(${depends_var} "${depends}" PARENT_SCOPE)
endfunction()

# The value of <engine>=<value> in the list, or "".
function(_zelvora_udf_pick list engine out)
  set(${out} "" PARENT_SCOPE)
  foreach(pair IN LISTS list)
    if(pair MATCHES "^${engine}=(.*)$")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(zelvora_add_udf_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SIGNATURES;LIBRARY"
                        "CASES;MODULES;MODULE_SQL;DEPENDS")
  if(NOT arg_CASES)
    message(FATAL_ERROR "zelvora_add_udf_tests(${name}) needs CASES")
  endif()
  set(cases "")
  foreach(file IN LISTS arg_CASES)
    get_filename_component(path ${file} ABSOLUTE)
    list(APPEND cases ${path})
  endforeach()
  if(arg_SIGNATURES)
    set(signatures ${arg_SIGNATURES})
    set(library ${arg_LIBRARY})
    set(modules ${arg_MODULES})
    set(scripts ${arg_MODULE_SQL})
    set(depends ${arg_DEPENDS})
  else()
    get_property(udf_dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
    if(NOT udf_dir)
      message(FATAL_ERROR "zelvora_add_udf_tests(${name}): no "
                          "zelvora_add_udf(${name} ... ENGINES ...) before it")
    endif()
    set(signatures ${udf_dir}/${name}.signatures)
    set(library $<TARGET_FILE:${name}>)
    _zelvora_udf_built_modules(${name} modules scripts depends)
  endif()
  _zelvora_udf_tests_tools()
  # The modules are built before the tests run: the tool's target depends
  # on them.
  if(depends)
    add_dependencies(zelvora_udf_cases ${depends})
  endif()

  if(TARGET zelvora-udf-host)
    set(host $<TARGET_FILE:zelvora-udf-host>)
  else()
    find_program(ZELVORA_UDF_HOST zelvora-udf-host)
    set(host "${ZELVORA_UDF_HOST}")
  endif()
  find_program(SQLITE3_PROGRAM sqlite3)
  find_program(PG_CONFIG pg_config)
  set(pg_bindir "")
  if(PG_CONFIG)
    execute_process(COMMAND ${PG_CONFIG} --bindir OUTPUT_VARIABLE pg_bindir
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()

  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_TESTS_DIR)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases)
  set(common CASES_TOOL=$<TARGET_FILE:zelvora_udf_cases>
             SIGNATURES=${signatures} HOST=${host})
  set(runs host)
  foreach(pair IN LISTS modules)
    string(REGEX REPLACE "=.*" "" engine "${pair}")
    if(engine STREQUAL "duckdb")
      foreach(version IN LISTS ZELVORA_UDF_TEST_DUCKDB_VERSIONS)
        list(APPEND runs duckdb-${version})
      endforeach()
    else()
      list(APPEND runs ${engine})
    endif()
  endforeach()
  foreach(run IN LISTS runs)
    string(REGEX REPLACE "-.*" "" engine "${run}")
    _zelvora_udf_pick("${modules}" ${engine} module)
    _zelvora_udf_pick("${scripts}" ${engine} script)
    set(env ${common} WORK=${work}/${run} MODULE_SQL=${script})
    set(labels cases ${engine})
    if(engine STREQUAL "host")
      list(APPEND env MODULE=${library})
    else()
      list(APPEND env MODULE=${module})
    endif()
    if(engine STREQUAL "sqlite")
      list(APPEND env SQLITE3=${SQLITE3_PROGRAM}
                      ENGINE_PRELOAD=${ZELVORA_UDF_TESTS_PRELOAD})
    elseif(engine STREQUAL "postgresql")
      list(APPEND env PG_BINDIR=${pg_bindir})
    endif()
    # The names the binding gave functions that the engine's own shadow.
    string(TOUPPER ${engine} upper)
    get_property(names GLOBAL PROPERTY ZELVORA_UDF_${name}_${upper}_NAMES)
    list(APPEND env SQL_NAMES=${names})
    if(engine STREQUAL "duckdb")
      string(REGEX REPLACE "^duckdb-" "" version "${run}")
      if(TARGET zelvora_udf_duckdb_client)
        list(APPEND env
             DUCKDB_CLIENT=$<TARGET_FILE:zelvora_udf_duckdb_client>)
      endif()
      list(APPEND env DUCKDB_LIBRARY_DIR=${ZELVORA_DUCKDB_CACHE}/${version}/lib)
    endif()
    add_test(NAME ${name}/cases/${run}
      COMMAND ${CMAKE_COMMAND} -E env ${env}
              bash ${dir}/run_cases.sh ${engine} ${cases})
    set_tests_properties(${name}/cases/${run} PROPERTIES
      LABELS "${labels}" SKIP_RETURN_CODE 77 TIMEOUT 600)
    if(engine MATCHES "^(postgresql|mariadb|duckdb)$")
      set_tests_properties(${name}/cases/${run} PROPERTIES PROCESSORS 2)
    endif()
  endforeach()
endfunction()
