# zelvora_udf_duckdb_module(<name> <functions> <version>): the DuckDB
# extension <name>.duckdb_extension of the UDF library <name> (target
# <name>_duckdb), on DuckDB's C extension API (udf/engines/duckdb.h): its
# entry point <name>_init_c_api is its only export; it is stripped in
# Release and MinSizeRel builds and then given DuckDB's metadata footer.
#
# DuckDB's headers, duckdb.h and duckdb_extension.h, are those of an
# installed SDK (include/zelvora/duckdb/), or in the source tree those of
# ZELVORA_DUCKDB_INCLUDE or ZELVORA_DUCKDB_CACHE/1.4.4/include; without them
# the extension is skipped. `cmake --install BUILD --component duckdb
# --prefix REPO` lays it out as a local extension repository,
# REPO/v<version>/linux_amd64/, for each of ZELVORA_DUCKDB_VERSIONS; the
# default install leaves it out.
#
# Each function is a DuckDB function set of its C name, or of the name in
# ZELVORA_DUCKDB_NAME_<function> when that is set: DuckDB's built-in
# functions (trim, lower, ...) cannot be replaced, and LOAD fails on one.
# ARGUMENTS gives it a form for each count of arguments from the first with
# a default on, and a BLOB form to a string argument of the family blob (a
# VARCHAR takes DuckDB's JSON already, so json adds none); DuckDB shows no
# parameter names of an extension's function, so the names go unused.
# ZELVORA_DUCKDB_HOOKS_<name>, a header, is included in the extension after
# the functions' declarations, for a module's own Hooks (duckdb.h).
if(NOT DEFINED ZELVORA_DUCKDB_VERSIONS)
  # Every DuckDB release that loads an extension of C API v1.2.0, each patch
  # release from the first (1.3.0: 1.2 calls the platform linux_amd64_gcc4)
  # to the newest that the build knows: INSTALL ... FROM looks only in its
  # own version's folder.
  set(ZELVORA_DUCKDB_VERSIONS
      "1.3.0;1.3.1;1.3.2;1.4.0;1.4.1;1.4.2;1.4.3;1.4.4;1.4.5;1.5.0;1.5.1;1.5.2;1.5.3;1.5.4;1.5.5;1.5.6;2.0.0"
      CACHE STRING
      "DuckDB versions whose directories the duckdb install component fills")
endif()
set(ZELVORA_DUCKDB_PLATFORM linux_amd64 CACHE STRING
    "DuckDB's name of the platform the extensions are built for")

# _zelvora_udf_duckdb_include(<variable>): the folder of DuckDB's headers,
# or "" when none is found.
function(_zelvora_udf_duckdb_include variable)
  get_property(cmake_dir GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR)
  get_target_property(sdk_dirs Zelvora::sdk INTERFACE_INCLUDE_DIRECTORIES)
  set(candidates ${ZELVORA_DUCKDB_INCLUDE})
  foreach(dir IN LISTS sdk_dirs)
    if(NOT dir MATCHES "^\\$<")
      list(APPEND candidates ${dir}/duckdb)
    endif()
  endforeach()
  if(ZELVORA_DUCKDB_CACHE)
    list(APPEND candidates ${ZELVORA_DUCKDB_CACHE}/1.4.4/include)
  endif()
  foreach(dir IN LISTS candidates)
    if(EXISTS ${dir}/duckdb_extension.h AND EXISTS ${dir}/duckdb.h)
      set(${variable} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} "" PARENT_SCOPE)
endfunction()

# _zelvora_udf_duckdb_footer(<variable>): the target of the footer writer,
# built once per project as a host tool from the source beside this file
# (src/, in the tree and in an installed SDK).
function(_zelvora_udf_duckdb_footer variable)
  if(NOT TARGET zelvora_duckdb_append_footer)
    get_property(cmake_dir GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR)
    add_executable(zelvora_duckdb_append_footer
                   ${cmake_dir}/src/duckdb_append_footer.cc)
  endif()
  set(${variable} zelvora_duckdb_append_footer PARENT_SCOPE)
endfunction()

# _zelvora_udf_duckdb_forms(<name> <function> <entry> <table>): the
# function's item of the extension's list, with @SQL_NAME@ for its SQL
# name, and the table of its defaults' texts that the item names (or "").
function(_zelvora_udf_duckdb_forms name function entry table)
  zelvora_udf_arguments_of(${name} ${function} duckdb arguments)
  if("${arguments}" STREQUAL "")
    set(${entry} "ZELVORA_UDF_DUCKDB_AS(${function}, \"@SQL_NAME@\")"
        PARENT_SCOPE)
    set(${table} "" PARENT_SCOPE)
    return()
  endif()
  set(required "")
  set(blob 0)
  set(texts "")
  set(index 0)
  foreach(argument IN LISTS arguments)
    zelvora_udf_argument("${argument}" arg_name families default has_default)
    if("blob" IN_LIST families)
      math(EXPR blob "${blob} | (1 << ${index})")
    endif()
    if(has_default)
      if("${required}" STREQUAL "")
        set(required ${index})
      endif()
      zelvora_udf_c_string("${default}" default)
      list(APPEND texts "${default}")
    else()
      list(APPEND texts "nullptr")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  if("${required}" STREQUAL "")
    set(required ${index})
  endif()
  list(JOIN texts ", " texts)
  set(${entry} "ZELVORA_UDF_DUCKDB_FORMS(${function}, \"@SQL_NAME@\", ${required}, ${blob}, ${function}_defaults)"
      PARENT_SCOPE)
  set(${table} "static const char* const ${function}_defaults[] = {${texts}};\n"
      PARENT_SCOPE)
endfunction()

function(zelvora_udf_duckdb_module name functions version)
  _zelvora_udf_duckdb_include(include)
  if(NOT include)
    get_property(told GLOBAL PROPERTY ZELVORA_UDF_DUCKDB_TOLD)
    if(NOT told)
      message(STATUS "DuckDB modules skipped: no duckdb_extension.h, which "
                     "the SDK's package zelvora-udf-dev brings (in the "
                     "source tree: scripts/setup.sh --duckdb)")
      set_property(GLOBAL PROPERTY ZELVORA_UDF_DUCKDB_TOLD TRUE)
    endif()
    return()
  endif()

  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  set(entries "")
  set(tables "")
  set(names "")  # for zelvora_add_udf_tests(): ,FUNCTION=SQL name...
  foreach(function IN LISTS functions)
    set(sql_name ${function})
    if(DEFINED ZELVORA_DUCKDB_NAME_${function})
      set(sql_name ${ZELVORA_DUCKDB_NAME_${function}})
      string(APPEND names ",${function}=${sql_name}")
    endif()
    _zelvora_udf_duckdb_forms(${name} ${function} entry table)
    string(REPLACE "@SQL_NAME@" "${sql_name}" entry "${entry}")
    list(APPEND entries "${entry}")
    string(APPEND tables "${table}")
  endforeach()
  list(JOIN entries ",\n                             " entries)
  set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_DUCKDB_NAMES "${names}")
  set(hooks "")
  if(DEFINED ZELVORA_DUCKDB_HOOKS_${name})
    get_filename_component(header ${ZELVORA_DUCKDB_HOOKS_${name}} ABSOLUTE)
    set(hooks "#include \"${header}\"\n")
  endif()
  file(GENERATE OUTPUT ${dir}/${name}_duckdb.cc CONTENT
"// The DuckDB extension ${name}, generated by zelvora_add_udf().
#define DUCKDB_EXTENSION_NAME ${name}
#include \"udf/engines/duckdb.h\"
#include \"${name}_functions.h\"
${hooks}${tables}
ZELVORA_UDF_DUCKDB_EXTENSION(${entries})
")
  set(library ${name}_duckdb_library)
  zelvora_udf_add_module(${library} ${name} SOURCES ${dir}/${name}_duckdb.cc
                         EXPORTS ${name}_init_c_api)
  target_include_directories(${library} SYSTEM PRIVATE ${include})
  target_link_options(${library} PRIVATE -Wl,-z,defs)

  _zelvora_udf_duckdb_footer(footer)
  set(extension ${CMAKE_CURRENT_BINARY_DIR}/${name}.duckdb_extension)
  set(stripped ${dir}/${name}_duckdb_stripped.so)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    set(strip_command ${CMAKE_STRIP} --strip-unneeded -o ${stripped}
                      $<TARGET_FILE:${library}>)
  else()
    set(strip_command ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}>
                      ${stripped})
  endif()
  add_custom_command(OUTPUT ${extension}
    COMMAND ${strip_command}
    COMMAND ${footer} ${stripped} ${extension} ${ZELVORA_DUCKDB_PLATFORM}
            v1.2.0 v${version}
    DEPENDS ${library} ${footer}
    COMMENT "DuckDB extension ${name}.duckdb_extension"
    VERBATIM)
  add_custom_target(${name}_duckdb ALL DEPENDS ${extension})
  set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_DUCKDB_EXTENSION
               ${extension})

  foreach(duckdb_version IN LISTS ZELVORA_DUCKDB_VERSIONS)
    install(FILES ${extension}
            DESTINATION v${duckdb_version}/${ZELVORA_DUCKDB_PLATFORM}
            COMPONENT duckdb EXCLUDE_FROM_ALL)
  endforeach()
endfunction()
