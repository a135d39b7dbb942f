# zelvora_add_udf(<name> FUNCTIONS <function>... SOURCES <source>...
#                 [ENGINES <engine>...] [VERSION <version>]
#                 [ARGUMENTS <function>[@<engine>,...] "<entry>..."]...
#                 [SQL_NAMES <function>[@<engine>,...] <SQL name>]...
#                 [HOOKS <function>[@<engine>,...] <header>]...)
#
# Adds lib<name>.so, a UDF library for the zelvora host engine: a shared,
# position-independent library compiled against Zelvora::sdk with hidden
# visibility, linked with -z defs (no undefined symbol left for load time)
# and a version script that exports the FUNCTIONS and nothing else. The
# build fails, and leaves no library, when one of the FUNCTIONS is not an
# exported function with C linkage.
#
# ENGINES (sqlite, postgresql, mariadb, duckdb) adds a module of the same
# compiled functions for each engine, its registration generated from each
# function's C++ type (udf/bindings/signature.h), with an install component
# of the engine's name; VERSION (default 1.0.0) is the version the modules
# carry. The build reads the signatures from the SOURCES: each function is
# described in a translation unit that includes the first source naming it,
# and the signatures land in <name>.signatures beside the library. An engine
# whose headers are missing is skipped with a message.
#
# SQL_NAMES gives a function another name in SQL, in those engines or in
# all (an engine refuses a UDF named as one of its own functions: MariaDB's
# trim); HOOKS names a header of the module's own code that those engines'
# glue includes, in which the function's binding finds what it may be given
# (udf/engines/<engine>.h says what). Both are pairs, keyed as ARGUMENTS
# are; an engine reads them with zelvora_udf_sql_name_of() and
# zelvora_udf_hooks_of().

# The check lies beside this file, in the source tree and in an installed SDK.
# A function is callable from every scope, so its path is kept where every
# scope finds it, not in a variable of the scope that included this file.
set_property(GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set_property(GLOBAL PROPERTY ZELVORA_UDF_CHECK
             ${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFCheckFunctions.cmake)
set(ZELVORA_UDF_ENGINES sqlite postgresql mariadb duckdb)
# zelvora_add_udf_tests(), which runs a UDF's case files in every engine.
include(${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFTests.cmake)
# zelvora_udf_postgresql_extension(), which comes before zelvora_add_udf().
include(${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDF_postgresql.cmake)

# The pool's bodies, which a module needs as the host of its calls: in the
# source tree under host/, in an installed SDK under src/ beside this file.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/src/mem_pool.cc)
  set_property(GLOBAL PROPERTY ZELVORA_UDF_POOL_SOURCE
               ${CMAKE_CURRENT_LIST_DIR}/src/mem_pool.cc)
else()
  set_property(GLOBAL PROPERTY ZELVORA_UDF_POOL_SOURCE
               ${CMAKE_CURRENT_LIST_DIR}/../host/mem_pool.cc)
endif()

# _zelvora_udf_link_options(<target> <name> <functions>): the version script
# that exports FUNCTIONS and nothing else, and -z defs.
function(_zelvora_udf_exports target functions)
  # The version script is named to the linker by a path relative to the
  # folder it links in (the top of the build for Ninja, the target's own for
  # make), so that no character of the build's path reaches the command line:
  # gcc splits -Wl, at a comma, and CMake escapes a $ of a link option twice.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(link_dir ${CMAKE_BINARY_DIR})
  else()
    set(link_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  list(JOIN functions "; " globals)
  file(GENERATE OUTPUT ${link_dir}/${target}.map
       CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${target}.map)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${link_dir}/${target}.map)
endfunction()

# _zelvora_udf_check(<target> <functions>): fails the build, removing the
# library, unless it exports each of the functions as a function.
function(_zelvora_udf_check target functions)
  get_property(check GLOBAL PROPERTY ZELVORA_UDF_CHECK)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DLIB=$<TARGET_FILE:${target}>
            "-DFUNCTIONS=${functions}" -DNM=${CMAKE_NM} -P ${check}
    VERBATIM)
endfunction()

function(zelvora_add_udf name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;OBJECT_LIBRARY"
                        "FUNCTIONS;SOURCES;ENGINES;ARGUMENTS;SQL_NAMES;HOOKS")
  if("${arg_FUNCTIONS}" STREQUAL "" OR
     ("${arg_SOURCES}" STREQUAL "" AND NOT arg_OBJECT_LIBRARY))
    message(FATAL_ERROR "zelvora_add_udf(${name}) needs FUNCTIONS and SOURCES")
  endif()
  foreach(engine IN LISTS arg_ENGINES)
    if(NOT engine IN_LIST ZELVORA_UDF_ENGINES)
      message(FATAL_ERROR "zelvora_add_udf(${name}): no engine '${engine}' "
                          "(ENGINES takes ${ZELVORA_UDF_ENGINES})")
    endif()
  endforeach()
  if(NOT arg_ENGINES AND NOT arg_OBJECT_LIBRARY)
    add_library(${name} SHARED ${arg_SOURCES})
  else()
    # The modules link the library's very objects: those of OBJECT_LIBRARY,
    # or of <name>_objects, made of SOURCES.
    if(arg_OBJECT_LIBRARY)
      set(objects ${arg_OBJECT_LIBRARY})
      get_target_property(sources ${objects} SOURCES)
      get_target_property(source_dir ${objects} SOURCE_DIR)
      set(arg_SOURCES "")
      foreach(source IN LISTS sources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND arg_SOURCES ${source})
      endforeach()
    else()
      set(objects ${name}_objects)
      add_library(${objects} OBJECT ${arg_SOURCES})
      _zelvora_udf_compile_like(${objects} ${name})
    endif()
    set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_OBJECTS ${objects})
    # With ENGINES the library carries its functions' signatures, for a
    # host. (One path a variable: a [ in the build's path would join the
    # items of a list.)
    set(signatures "")
    if(arg_ENGINES)
      set(signatures ${CMAKE_CURRENT_BINARY_DIR}/${name}_udf/${name}_signatures.cc)
      set_source_files_properties(${signatures} PROPERTIES GENERATED TRUE)
    endif()
    add_library(${name} SHARED $<TARGET_OBJECTS:${objects}> ${signatures})
  endif()
  target_link_libraries(${name} PRIVATE Zelvora::sdk)
  _zelvora_udf_exports(${name} "${arg_FUNCTIONS}")
  target_link_options(${name} PRIVATE -Wl,-z,defs)
  _zelvora_udf_check(${name} "${arg_FUNCTIONS}")
  if(NOT arg_ENGINES)
    return()
  endif()

  if(NOT arg_VERSION)
    set(arg_VERSION 1.0.0)
  endif()
  set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_VERSION ${arg_VERSION})
  _zelvora_udf_arguments(${name} "${arg_FUNCTIONS}" "${arg_ARGUMENTS}")
  _zelvora_udf_per_function(${name} SQL_NAMES "${arg_FUNCTIONS}"
                            "${arg_SQL_NAMES}")
  _zelvora_udf_per_function(${name} HOOKS "${arg_FUNCTIONS}" "${arg_HOOKS}")
  _zelvora_udf_describe(${name} "${arg_FUNCTIONS}" "${arg_SOURCES}" ${objects})
  get_property(cmake_dir GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR)
  foreach(engine IN LISTS arg_ENGINES)
    include(${cmake_dir}/ZelvoraUDF_${engine}.cmake)
    cmake_language(CALL zelvora_udf_${engine}_module ${name}
                   "${arg_FUNCTIONS}" ${arg_VERSION})
  endforeach()
endfunction()

# _zelvora_udf_arguments(<name> <functions> <arguments>): reads ARGUMENTS,
# pairs of a function (FUNCTION, or FUNCTION@ENGINE[,ENGINE] for those
# engines alone) and its arguments' SQL names, each
#   NAME[:FAMILY[,FAMILY]][=DEFAULT]
# where a FAMILY (json, blob) is a kind of SQL value that a string argument
# also takes where the engine has it, and DEFAULT, in the text that the
# reference host reads, makes the argument, and every one after it, one a
# call may leave out. Each list lands in the global property
# ZELVORA_UDF_<name>_ARGUMENTS_<function>[@<engine>], which an engine's
# binding reads with zelvora_udf_arguments_of() (and an entry with
# zelvora_udf_argument()), and in <name>.arguments beside the signatures,
# whose build checks it against the function's kinds.
function(_zelvora_udf_arguments name functions arguments)
  set(lines "")
  _zelvora_udf_pairs(${name} ARGUMENTS "${arguments}")
  while(arguments)
    list(POP_FRONT arguments key text)
    _zelvora_udf_key(${name} ARGUMENTS "${functions}" ${key} function engines)
    string(REGEX REPLACE "[ \t\n]+" ";" entries "${text}")
    list(REMOVE_ITEM entries "")
    set(defaulted FALSE)
    foreach(entry IN LISTS entries)
      zelvora_udf_argument("${entry}" arg_name families default has_default)
      if("${arg_name}" STREQUAL "")
        message(FATAL_ERROR "zelvora_add_udf(${name}): ${function}'s argument "
                "'${entry}' is not NAME[:json|blob,...][=DEFAULT]")
      endif()
      foreach(family IN LISTS families)
        if(NOT family MATCHES "^(json|blob)$")
          message(FATAL_ERROR "zelvora_add_udf(${name}): ${function}'s "
                  "argument ${arg_name}: no family '${family}' (json, blob)")
        endif()
      endforeach()
      if(defaulted AND NOT has_default)
        message(FATAL_ERROR "zelvora_add_udf(${name}): ${function}'s argument "
                "${arg_name} follows one with a default, so it needs one too")
      endif()
      set(defaulted ${has_default})
    endforeach()
    if(engines)
      foreach(engine IN LISTS engines)
        set_property(GLOBAL PROPERTY
                     ZELVORA_UDF_${name}_ARGUMENTS_${function}@${engine}
                     "${entries}")
      endforeach()
    else()
      set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_ARGUMENTS_${function}
                   "${entries}")
    endif()
    list(JOIN entries "\t" joined)
    string(APPEND lines "${key}\t${joined}\n")
  endwhile()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_udf/${name}.arguments
       CONTENT "${lines}")
endfunction()

# zelvora_udf_c_string(<text> <variable>): text as a C string literal, in
# its quotes, for the glue a binding writes.
function(zelvora_udf_c_string text variable)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${variable} "\"${text}\"" PARENT_SCOPE)
endfunction()

# zelvora_udf_arguments_of(<name> <function> <engine> <variable>): the
# entries of ARGUMENTS for the function in that engine (its own, else the
# function's), or "" when ARGUMENTS names neither.
function(zelvora_udf_arguments_of name function engine variable)
  get_property(own GLOBAL PROPERTY
               ZELVORA_UDF_${name}_ARGUMENTS_${function}@${engine} SET)
  if(own)
    get_property(entries GLOBAL PROPERTY
                 ZELVORA_UDF_${name}_ARGUMENTS_${function}@${engine})
  else()
    get_property(entries GLOBAL PROPERTY
                 ZELVORA_UDF_${name}_ARGUMENTS_${function})
  endif()
  set(${variable} "${entries}" PARENT_SCOPE)
endfunction()

# _zelvora_udf_pairs(<name> <keyword> <list>): fails unless the list of
# ARGUMENTS, SQL_NAMES or HOOKS is of pairs.
function(_zelvora_udf_pairs name keyword list)
  list(LENGTH list count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "zelvora_add_udf(${name}): ${keyword} takes pairs of "
                        "a function and its value")
  endif()
endfunction()

# _zelvora_udf_key(<name> <keyword> <functions> <key> <function> <engines>):
# the function and the engines (none for all) of a key of ARGUMENTS,
# SQL_NAMES or HOOKS, FUNCTION or FUNCTION@ENGINE[,ENGINE]; checked.
function(_zelvora_udf_key name keyword functions key function_var engines_var)
  set(engines "")
  set(function ${key})
  if(key MATCHES "^([^@]+)@(.+)$")
    set(function ${CMAKE_MATCH_1})
    string(REPLACE "," ";" engines "${CMAKE_MATCH_2}")
  endif()
  foreach(engine IN LISTS engines)
    if(NOT engine IN_LIST ZELVORA_UDF_ENGINES)
      message(FATAL_ERROR "zelvora_add_udf(${name}): ${keyword} ${key}: no "
                          "engine '${engine}'")
    endif()
  endforeach()
  if(NOT function IN_LIST functions)
    message(FATAL_ERROR "zelvora_add_udf(${name}): ${keyword} names "
                        "${function}, which is not in FUNCTIONS")
  endif()
  set(${function_var} ${function} PARENT_SCOPE)
  set(${engines_var} "${engines}" PARENT_SCOPE)
endfunction()

# _zelvora_udf_per_function(<name> <keyword> <functions> <pairs>): reads
# the pairs of SQL_NAMES or HOOKS, a function (FUNCTION, or
# FUNCTION@ENGINE[,ENGINE] for those engines alone) and its value, into the
# global property ZELVORA_UDF_<name>_<keyword>_<function>[@<engine>].
function(_zelvora_udf_per_function name keyword functions pairs)
  _zelvora_udf_pairs(${name} ${keyword} "${pairs}")
  while(pairs)
    list(POP_FRONT pairs key value)
    _zelvora_udf_key(${name} ${keyword} "${functions}" ${key} function engines)
    if(keyword STREQUAL "SQL_NAMES" AND
       NOT value MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "zelvora_add_udf(${name}): SQL_NAMES ${key}: "
                          "'${value}' is no SQL name")
    endif()
    if(keyword STREQUAL "HOOKS")
      get_filename_component(value ${value} ABSOLUTE)
    endif()
    if(NOT engines)
      set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_${keyword}_${function}
                   "${value}")
    endif()
    foreach(engine IN LISTS engines)
      set_property(GLOBAL PROPERTY
                   ZELVORA_UDF_${name}_${keyword}_${function}@${engine}
                   "${value}")
    endforeach()
  endwhile()
endfunction()

# _zelvora_udf_of(<name> <keyword> <function> <engine> <variable>): the
# function's value of SQL_NAMES or HOOKS in that engine (its own, else the
# function's), or "" when there is none.
function(_zelvora_udf_of name keyword function engine variable)
  set(property ZELVORA_UDF_${name}_${keyword}_${function})
  get_property(own GLOBAL PROPERTY ${property}@${engine} SET)
  if(own)
    set(property ${property}@${engine})
  endif()
  get_property(value GLOBAL PROPERTY ${property})
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# zelvora_udf_sql_name_of(<name> <function> <engine> <variable>): the
# function's name in that engine's SQL, SQL_NAMES' or its own.
function(zelvora_udf_sql_name_of name function engine variable)
  _zelvora_udf_of(${name} SQL_NAMES ${function} ${engine} value)
  if("${value}" STREQUAL "")
    set(value ${function})
  endif()
  set(${variable} ${value} PARENT_SCOPE)
endfunction()

# zelvora_udf_hooks_of(<name> <function> <engine> <variable>): the header of
# HOOKS for the function in that engine, or "".
function(zelvora_udf_hooks_of name function engine variable)
  _zelvora_udf_of(${name} HOOKS ${function} ${engine} value)
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# zelvora_udf_argument(<entry> <name> <families> <default> <has_default>):
# the parts of one entry of ARGUMENTS; <name> is empty for one that is none.
function(zelvora_udf_argument entry name families default has_default)
  if(entry MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(:([a-z,]+))?(=(.*))?$")
    set(${name} ${CMAKE_MATCH_1} PARENT_SCOPE)
    string(REPLACE "," ";" list "${CMAKE_MATCH_3}")
    set(${families} "${list}" PARENT_SCOPE)
    set(${default} "${CMAKE_MATCH_5}" PARENT_SCOPE)
    if(CMAKE_MATCH_4)
      set(${has_default} TRUE PARENT_SCOPE)
    else()
      set(${has_default} FALSE PARENT_SCOPE)
    endif()
  else()
    set(${name} "" PARENT_SCOPE)
  endif()
endfunction()

# _zelvora_udf_compile_like(<target> <udf>): compiles target's sources as
# those of the UDF library udf: its include folders, definitions, options
# and the usage requirements of what it links, set before or after
# zelvora_add_udf(), hidden visibility and position-independent code.
function(_zelvora_udf_compile_like target udf)
  target_link_libraries(${target} PRIVATE Zelvora::sdk)
  target_link_libraries(${target} PRIVATE
    $<TARGET_PROPERTY:${udf},LINK_LIBRARIES>)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:${udf},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:${udf},COMPILE_DEFINITIONS>)
  target_compile_options(${target} PRIVATE
    $<TARGET_PROPERTY:${udf},COMPILE_OPTIONS>)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# _zelvora_udf_describe(<name> <functions> <sources>): the target
# <name>_signatures, which writes the signature of each function into
# <name>.signatures and their declarations into <name>_functions.h, in
# ZELVORA_UDF_<name>_DIR (the folder of both, a global property).
function(_zelvora_udf_describe name functions sources objects)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_udf)
  set_property(GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR ${dir})
  # The first source that names each function, followed by a '('.
  set(described "")
  set(index 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cc|cpp|cxx|C|c\\+\\+)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE)
    file(READ ${path} text)
    set(mine "")
    foreach(function IN LISTS functions)
      if(NOT function IN_LIST described AND
         text MATCHES "(^|[^A-Za-z0-9_])${function}[ \t\r\n]*\\(")
        list(APPEND mine ${function})
        list(APPEND described ${function})
      endif()
    endforeach()
    if(NOT "${mine}" STREQUAL "")
      zelvora_udf_c_string("${path}" quoted)
      set(content "#include ${quoted}\n#include \"udf/bindings/signature.h\"\n")
      foreach(function IN LISTS mine)
        string(APPEND content "ZELVORA_UDF_DESCRIBE(${function})\n")
      endforeach()
      file(GENERATE OUTPUT ${dir}/describe_${index}.cc CONTENT "${content}")
      list(APPEND describe_sources ${dir}/describe_${index}.cc)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  foreach(function IN LISTS functions)
    if(NOT function IN_LIST described)
      message(FATAL_ERROR "zelvora_add_udf(${name}): no source of SOURCES "
                          "names ${function}, so its type cannot be read for "
                          "the ENGINES")
    endif()
  endforeach()
  add_library(${name}_describe OBJECT EXCLUDE_FROM_ALL ${describe_sources})
  _zelvora_udf_compile_like(${name}_describe ${objects})
  get_property(cmake_dir GLOBAL PROPERTY ZELVORA_UDF_CMAKE_DIR)
  add_custom_command(
    OUTPUT ${dir}/${name}.signatures ${dir}/${name}_functions.h
           ${dir}/${name}_signatures.cc
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} "-DFUNCTIONS=${functions}"
            "-DOBJECTS=$<TARGET_OBJECTS:${name}_describe>"
            -DOBJCOPY=${CMAKE_OBJCOPY} -DDIR=${dir}
            -P ${cmake_dir}/ZelvoraUDFSignatures.cmake
    DEPENDS ${name}_describe $<TARGET_OBJECTS:${name}_describe>
            ${dir}/${name}.arguments
            ${cmake_dir}/ZelvoraUDFSignatures.cmake
    COMMENT "Reading the signatures of ${name}'s functions"
    VERBATIM)
  add_custom_target(${name}_signatures
    DEPENDS ${dir}/${name}.signatures ${dir}/${name}_functions.h)
  add_dependencies(${name} ${name}_signatures)
endfunction()

# zelvora_udf_add_module(<target> <name> SOURCES <source>... EXPORTS
#                        <symbol>... [OBJECTS <object>...])
# For an engine's binding: the shared library <target> of the glue SOURCES,
# the pool's bodies and the objects of the UDF library <name> (or OBJECTS,
# made from them), compiled and linked as that library is, with the
# declarations of its functions (<name>_functions.h) on the include path,
# exporting EXPORTS and nothing else. Its file name has no lib prefix.
function(zelvora_udf_add_module target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;EXPORTS;OBJECTS")
  if(NOT arg_OBJECTS)
    get_property(objects GLOBAL PROPERTY ZELVORA_UDF_${name}_OBJECTS)
    set(arg_OBJECTS $<TARGET_OBJECTS:${objects}>)
  endif()
  get_property(pool GLOBAL PROPERTY ZELVORA_UDF_POOL_SOURCE)
  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  add_library(${target} SHARED ${arg_SOURCES} ${arg_OBJECTS} ${pool})
  _zelvora_udf_compile_like(${target} ${name})
  target_include_directories(${target} PRIVATE ${dir})
  add_dependencies(${target} ${name}_signatures)
  _zelvora_udf_exports(${target} "${arg_EXPORTS}")
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
