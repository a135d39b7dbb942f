# Run by a MariaDB module's build (ZelvoraUDF_mariadb.cmake):
#   cmake -DNAME=<name> -DDIR=<folder> -DSQL_NAMES=,<function>=<SQL name>...
#         -DHOOKS=,<function>=<header>... -P ZelvoraUDF_mariadb_glue.cmake
# From DIR/<name>.signatures, DIR/<name>_functions.h and DIR/<name>.arguments
# (when there), writes into DIR
#   <name>_mariadb.cc   the glue: each function declared as zelvora_udf_f,
#                       the name its renamed object code has, what the
#                       binding knows of it besides its type (its
#                       arguments' names and defaults, the module's hooks)
#                       and its entry points (udf/engines/mariadb.h)
#   <name>_mariadb.sql  a CREATE FUNCTION for each function
cmake_minimum_required(VERSION 3.16)

# A result's RETURNS; the glue's build checks it against the binding's.
set(returns_string STRING)
set(returns_date STRING)
set(returns_timestamp STRING)
set(returns_int32 INTEGER)
set(returns_int64 INTEGER)
set(returns_bool INTEGER)
set(returns_double REAL)

file(STRINGS ${DIR}/${NAME}.signatures lines)
file(READ ${DIR}/${NAME}_functions.h declarations)
string(REGEX REPLACE "extern \"C\" void ([A-Za-z0-9_]+)\\("
       "extern \"C\" void zelvora_udf_\\1(" declarations "${declarations}")
string(REPLACE "#pragma once\n" "" declarations "${declarations}")
set(argument_lines "")
if(EXISTS ${DIR}/${NAME}.arguments)
  file(STRINGS ${DIR}/${NAME}.arguments argument_lines)
endif()

# The entries of ARGUMENTS for function in MariaDB (its own, else the
# function's), into the variable entries.
function(arguments_of function)
  set(all "")
  set(own "")
  foreach(line IN LISTS argument_lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(POP_FRONT fields key)
    if(key STREQUAL function)
      set(all "${fields}")
    elseif(key MATCHES "^${function}@(.*)$")
      string(REPLACE "," ";" engines "${CMAKE_MATCH_1}")
      if("mariadb" IN_LIST engines)
        set(own "${fields}")
      endif()
    endif()
  endforeach()
  if(NOT own STREQUAL "")
    set(all "${own}")
  endif()
  set(entries "${all}" PARENT_SCOPE)
endfunction()

# A C++ string literal of text.
function(literal text variable)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${variable} "\"${text}\"" PARENT_SCOPE)
endfunction()

set(includes "")
set(entries_cc "")
set(sql "-- The functions of ${NAME}_mariadb.so, for MariaDB: run once the\n"
        "-- module is in the server's plugin_dir.\n")
string(CONCAT sql ${sql})
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 function)
  list(GET fields 1 result)
  set(returns ${returns_${result}})
  string(REGEX MATCH ",${function}=([^,]*)" found "${SQL_NAMES}")
  set(sql_name ${CMAKE_MATCH_1})

  set(arrays "")
  set(description "struct ${sql_name}_description : Description {\n")
  arguments_of(${function})
  if(NOT entries STREQUAL "")
    set(names "")
    set(defaults "")
    set(defaulted FALSE)
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)(:[a-z,]+)?(=(.*))?$"
             matched "${entry}")
      string(APPEND names "\"${CMAKE_MATCH_1}\", ")
      if(CMAKE_MATCH_3)
        literal("${CMAKE_MATCH_4}" text)
        string(APPEND defaults "${text}, ")
        set(defaulted TRUE)
      else()
        string(APPEND defaults "nullptr, ")
      endif()
    endforeach()
    string(APPEND arrays "constexpr const char* ${sql_name}_names[] = {"
           "${names}};\n")
    string(APPEND description
           "  static constexpr const char* const* kNames = ${sql_name}_names;\n")
    if(defaulted)
      string(APPEND arrays "constexpr const char* ${sql_name}_defaults[] = {"
             "${defaults}};\n")
      string(APPEND description "  static constexpr const char* const* "
             "kDefaults = ${sql_name}_defaults;\n")
    endif()
  endif()
  string(REGEX MATCH ",${function}=([^,]*)" found "${HOOKS}")
  if(found)
    literal("${CMAKE_MATCH_1}" header)
    list(APPEND includes "#include ${header}\n")
    string(APPEND description
           "  using Hooks = ::zelvora::udf::mariadb::hooks::${function};\n")
  endif()
  string(APPEND description "};\n")
  string(APPEND entries_cc "${arrays}${description}"
         "ZELVORA_UDF_MARIADB_DESCRIBED(${sql_name}, zelvora_udf_${function}, "
         "${returns}, ${sql_name}_description)\n\n")
  string(APPEND sql "CREATE OR REPLACE FUNCTION ${sql_name} RETURNS ${returns}"
         " SONAME '${NAME}_mariadb.so';\n")
endforeach()

list(REMOVE_DUPLICATES includes)
string(CONCAT includes ${includes})
file(WRITE ${DIR}/${NAME}_mariadb.cc.new
  "// The MariaDB entry points of the functions of ${NAME}, written by the \
build.\n"
  "${declarations}\n#include \"udf/engines/mariadb.h\"\n${includes}\n"
  "using ::zelvora::udf::mariadb::Description;\n\n${entries_cc}")
file(WRITE ${DIR}/${NAME}_mariadb.sql.new "${sql}")
foreach(file ${NAME}_mariadb.cc ${NAME}_mariadb.sql)
  file(COPY_FILE ${DIR}/${file}.new ${DIR}/${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${DIR}/${file}.new)
endforeach()
